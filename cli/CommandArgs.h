#pragma once

#include <QString>
#include <QStringList>

class QCommandLineParser;

// How every command reads its arguments. Most describe their options to a
// QCommandLineParser and call ParseCommandArgs; dump, set and history's own line keep a
// usage text of their own, as their arguments are words and assignments, not options.

// Parses a command's arguments ("karvello-report COMMAND ..."). Returns -1 to go on,
// otherwise the exit status: 2 with the parser's complaint on stderr, 0 after printing the
// help.
int ParseCommandArgs(QCommandLineParser& parser, const QString& strCommand, const QStringList& arrArgs);

// An integer option in [nMin, nMax]; false with a message on stderr otherwise.
bool ReadIntOption(const QCommandLineParser& parser, const QString& strCommand, const QString& strName,
                   int nMin, int nMax, int* pnValue);

// PNG pages are drawn at this resolution unless --png-dpi says otherwise: sharp on a
// screen and in a mail, a few hundred kilobytes a page.
constexpr int kDefaultPngDpi = 150;

// Adds --png-dpi; ReadPngDpi reads it into *pnDpi, refusing it (false, with a message on
// stderr) without --png, where it would do nothing.
void AddPngDpiOption(QCommandLineParser& parser);
bool ReadPngDpi(const QCommandLineParser& parser, const QString& strCommand, int* pnDpi);

// For the commands with a usage text of their own: true when an argument is --help or -h,
// after writing the usage on stdout.
bool AnswerHelp(const QStringList& arrArgs, const char* pszUsage);

// A wrong usage of such a command: "karvello-report: MESSAGE" and the usage on stderr.
// Returns 2, the exit status of a wrong usage.
int RefuseUsage(const QString& strMessage, const char* pszUsage);

// The words for a failure of a file: the system's errno, or a code of the save path
// (kSaveNotARegularFile, kSaveLockTimedOut); empty for 0.
QString ErrorText(int nError);
// Why the last save of this thread failed (LastSaveReport), as ErrorText says it.
QString SaveFailureReason();
