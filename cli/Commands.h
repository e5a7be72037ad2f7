#pragma once

#include <QStringList>

// Subcommands of karvello-report. Each takes the arguments after its own name and
// returns the process exit status (0 success, 1 failure, 2 wrong usage).
int RunDump(const QStringList& arrArgs);
int RunRender(const QStringList& arrArgs);
int RunLayout(const QStringList& arrArgs);
int RunPrint(const QStringList& arrArgs);
int RunCompare(const QStringList& arrArgs);
int RunSet(const QStringList& arrArgs);

// Writes "karvello-report: MESSAGE" to stderr.
void PrintError(const QString& strMessage);
