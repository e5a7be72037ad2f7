#pragma once

#include <QString>

// The creation date of a diagnosis file, as the report and the history read it.

// Reads "%d-%d-%dT%d:%d:%d" from the text as the C library would and returns how many of
// the six numbers were read.
int ScanCreationDate(const QString& strDate, int arrValues[6]);

// The date part of a creation date as the report prints it ("2024/05/01"); empty when it
// cannot be read.
QString FormatDiagnosisDate(const QString& strCreationDate);
