#pragma once

#include <QString>
#include <QStringList>

class CReportState;
class QCommandLineParser;

// What render, layout (and print) share: the diagnosis file, the vehicle and company
// files and the display resolution the logical unit is based on.
struct SReportArgs
{
    QString strDiagFile;
    QString strVehicleFile;
    QString strCompanyFile;
    int nScreenDpi = 96;
};

// Adds --vehicle, --company and --screen-dpi to the parser and takes DIAG.xml as its one
// positional argument.
void AddReportOptions(QCommandLineParser& parser);

// Reads what AddReportOptions added after parser.parse(); false with a message on stderr
// for a wrong usage (no diagnosis file, more than one, a bad --screen-dpi).
bool ReadReportArgs(const QCommandLineParser& parser, const QString& strCommand, SReportArgs* pArgs);

// An integer option in [nMin, nMax]; false with a message on stderr otherwise.
bool ReadIntOption(const QCommandLineParser& parser, const QString& strCommand, const QString& strName,
                   int nMin, int nMax, int* pnValue);

// PNG pages are drawn at this resolution unless --png-dpi says otherwise: sharp on a
// screen and in a mail, a few hundred kilobytes a page.
constexpr int kDefaultPngDpi = 150;

// Parses a command's arguments ("karvello-report COMMAND ..."). Returns -1 to go on,
// otherwise the exit status: 2 with the parser's complaint on stderr, 0 after printing the
// help.
int ParseCommandArgs(QCommandLineParser& parser, const QString& strCommand, const QStringList& arrArgs);

// Adds --png-dpi; ReadPngDpi reads it into *pnDpi, refusing it (false, with a message on
// stderr) without --png, where it would do nothing.
void AddPngDpiOption(QCommandLineParser& parser);
bool ReadPngDpi(const QCommandLineParser& parser, const QString& strCommand, int* pnDpi);

// The company file to read: --company, otherwise the one the desktop program would read
// (LocateCompanyInfoFiles for this program's folder).
QString ReportCompanyFile(const SReportArgs& args);

// The print command's checks, then the vehicle and company files: fills the state and
// its fonts. On a failure it writes the message on stderr and returns false.
bool LoadReportState(const SReportArgs& args, CReportState* pState);

// Its parts: the fonts and the display resolution; the vehicle and company files (false
// with a message on stderr when the vehicle file cannot be read).
void PrepareReportState(const SReportArgs& args, CReportState* pState);
bool LoadVehicleAndCompany(const SReportArgs& args, CReportState* pState);
