#pragma once

#include <QStringList>

#include <functional>

class CReportState;
class CPrintBackend;
class CMessageSink;

// Subcommands of karvello-report. Each takes the arguments after its own name and
// returns the process exit status (0 success, 1 failure, 2 wrong usage).
int RunDump(const QStringList& arrArgs);
int RunRender(const QStringList& arrArgs);
int RunLayout(const QStringList& arrArgs);
int RunPrint(const QStringList& arrArgs);
int RunCompare(const QStringList& arrArgs);
int RunSet(const QStringList& arrArgs);
int RunHistory(const QStringList& arrArgs);

// Records every report this run issues (print, compare --print, render --record) in the
// history, or its outbox when the history cannot take it.
void InstallHistoryRecording();
void UninstallHistoryRecording();

// The before file of "compare --previous": the newest recorded scan of the after file's
// vehicle (its VIN, else strChassisNumber) with an earlier diagnosis date, written into
// dir. False, with the reason on stderr, when there is none.
bool FindPreviousScanFile(const QString& strAfterFile, const QString& strChassisNumber,
                          class QTemporaryDir& dir, QString* pstrBeforeFile);

// Writes "karvello-report: MESSAGE" to stderr.
void PrintError(const QString& strMessage);

// Runs fnPrint on the CUPS queue strWanted (the default queue when empty) and prints the
// job id: an unknown queue is named with the queues there are, the print job's messages
// go to stderr under the command's name. Returns the exit status.
using FPrintOnBackend = std::function<void(CReportState&, CPrintBackend&, CMessageSink&)>;
int PrintOnQueue(CReportState& state, const QString& strCommand, const QString& strWanted, int nTimeout,
                 const FPrintOnBackend& fnPrint);
