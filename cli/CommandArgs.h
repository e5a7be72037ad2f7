#pragma once

#include <QString>
#include <QStringList>

class QCommandLineParser;

// How the commands read their arguments.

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
