#pragma once

#include <QString>

class CXmlDocDtc;

// The warning on stderr for a diagnosis file that stopped being readable part of the way:
// the report still holds what was read, so the run goes on. Nothing for a file read to
// its end. nWhichId names the file of a comparison (StringId::MsgBeforeFile...), 0 none.
void WarnOfStoppedDiagnosis(const QString& strCommand, const CXmlDocDtc& doc, int nWhichId = 0);
