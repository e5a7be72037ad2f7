#pragma once

#include <QString>
#include <QStringList>

struct SReportArgs;
struct SReportInput;
struct SReportJob;
struct SVehicleFields;

// The files a report is made of, read into its input for every command that issues one.
// Messages go to stderr; with a command name (strCommand) they start with "COMMAND: ".

// The company file to read: --company, otherwise the one the desktop program would read
// (LocateCompanyInfoFiles for this program's folder).
QString ReportCompanyFile(const SReportArgs& args);

// The print button's checks of the diagnosis file, then the vehicle and company files:
// the report's input. On a failure it writes the message on stderr and returns false.
bool LoadReportInput(const SReportArgs& args, SReportInput* pInput, const QString& strCommand = QString());

// Its last part: the vehicle and company files (false with a message on stderr when the
// vehicle file cannot be read).
bool LoadVehicleAndCompany(const SReportArgs& args, SReportInput* pInput,
                           const QString& strCommand = QString());

// A job of the input: the report fonts and the display resolution of the arguments.
SReportJob MakeReportJob(const SReportArgs& args, SReportInput input);

// The vehicle fields from strVehicleFile, none when it is empty; false with a message on
// stderr when it cannot be read.
bool LoadVehicleFile(const QString& strVehicleFile, SVehicleFields* pVehicle,
                     const QString& strCommand = QString());

// The refusal of an output that names one of the files the report is read from (by any
// path or link), which writing it would destroy: true, with the message on stderr.
bool RefuseOutputOverInput(const QString& strCommand, const QString& strOut, const QStringList& arrInputs);

// What a failed PDF (SaveReportPdf's nPages, 0 or less) says on stderr, with the reason;
// returns 1.
int FailedPdf(const QString& strCommand, int nPages, const QString& strOut);

// Removes the page images of an earlier run in strDir that go past this run's nPages, so
// that the folder holds one report's pages; only files named exactly as the pages are
// (page-N.png).
void RemoveEarlierPageImages(const QString& strDir, int nPages);
