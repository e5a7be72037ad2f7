#pragma once

#include <QString>

class QCommandLineParser;

// What render, layout, print and mail share: the diagnosis file, the vehicle and company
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
