#pragma once

#include <QStringList>

// Subcommands of karvello-report. Each takes the arguments after its own name and
// returns the process exit status.
int RunDump(const QStringList& arrArgs);

// Writes a line to stderr.
void PrintError(const QString& strMessage);
