#pragma once

#include <QStringList>

#include <functional>

class CXmlDocDtc;
class CPrintBackend;
class CMessageSink;
class QCommandLineParser;

// Subcommands of karvello-report. Each takes the arguments after its own name and
// returns the process exit status (0 success, 1 failure, 2 wrong usage).
int RunDump(const QStringList& arrArgs);
int RunRender(const QStringList& arrArgs);
int RunLayout(const QStringList& arrArgs);
int RunPrint(const QStringList& arrArgs);
int RunCompare(const QStringList& arrArgs);
int RunSet(const QStringList& arrArgs);
int RunMail(const QStringList& arrArgs);
int RunHistory(const QStringList& arrArgs);

// compare's report (PDF and PNG pages, or --print) once RunCompare has read and checked
// its arguments.
int RunCompareReport(const QCommandLineParser& parser, const QStringList& arrFiles, int nPngDpi);

// Makes the process's application object, once: a command that draws (fonts, painting,
// printing) gets a QGuiApplication on the offscreen platform unless QT_QPA_PLATFORM names
// one; a command that draws nothing only a QCoreApplication, so that it starts as fast as
// a small tool. Commands call it after reading their arguments.
void StartApplication(bool bDraws);

// Records every report this run issues (print, compare --print, render --record) in the
// history, or its outbox when the history cannot take it.
void InstallHistoryRecording();
void UninstallHistoryRecording();

// The before file of "compare --previous": the newest recorded scan of the after file's
// vehicle (its VIN, else strChassisNumber) with an earlier diagnosis date, written into
// dir. False, with the reason on stderr, when there is none.
bool FindPreviousScanFile(const CXmlDocDtc& after, const QString& strChassisNumber, class QTemporaryDir& dir,
                          QString* pstrBeforeFile);

// Writes "karvello-report: MESSAGE" to stderr.
void PrintError(const QString& strMessage);

// Runs fnPrint on the CUPS queue strWanted (the default queue when empty) and prints the
// job id: an unknown queue is named with the queues there are, the print job's messages
// go to stderr under the command's name. Returns the exit status.
using FPrintOnBackend = std::function<void(CPrintBackend&, CMessageSink&)>;
int PrintOnQueue(const QString& strCommand, const QString& strWanted, int nTimeout,
                 const FPrintOnBackend& fnPrint);
