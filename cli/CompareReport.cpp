/*
 * Loads the before and after scans, builds their comparison, and turns it with the vehicle and
 * company blocks into one report job, which goes either to a printer queue or into a PDF with
 * optional PNG pages. Loading and checks come before any output, and the page count is printed
 * last, so that number on stdout means that the PDF and the PNG pages asked for were written.
 */
#include "Commands.h"
#include "Comparison.h"
#include "DiagnosisWarning.h"
#include "PrintCommand.h"
#include "PrintJob.h"
#include "ReportArgs.h"
#include "ReportFiles.h"
#include "ReportInput.h"
#include "ReportJob.h"
#include "ReportOutput.h"
#include "StringTable.h"
#include "XmlDocDtc.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

int RunCompareReport(const QCommandLineParser& parser, const QStringList& arrPositional, int nPngDpi)
{
    const QString strCommand = QStringLiteral("compare");
    StartApplication(true);

    // Each file passes the print button's checks; the message says which one failed.
    const QString strBeforeFile = arrPositional.value(0);
    SReportArgs args;
    args.strDiagFile = arrPositional.value(1);
    args.strVehicleFile = parser.value(QStringLiteral("vehicle"));
    args.strCompanyFile = parser.value(QStringLiteral("company"));
    struct SSide
    {
        QString strFile;
        int nWhich;
        std::unique_ptr<CXmlDocDtc> pDoc;
    };
    SSide sides[] = {{strBeforeFile, StringId::MsgBeforeFile, nullptr},
                     {args.strDiagFile, StringId::MsgAfterFile, nullptr}};
    for (SSide& side : sides)
    {
        if (const int nMessage = LoadDiagnosisChecked(side.strFile, &side.pDoc); nMessage != 0)
        {
            PrintError(QStringLiteral("compare: ") + LoadString(side.nWhich) + LoadString(nMessage));
            return 1;
        }
    }
    for (const SSide& side : sides)
        WarnOfStoppedDiagnosis(strCommand, *side.pDoc, side.nWhich);

    SReportInput input;
    auto pComparison = std::make_shared<CComparison>();
    // Needs both documents, so it runs before the after scan is moved into input; sides[1].pDoc is
    // null from then on.
    pComparison->Build(*sides[0].pDoc, *sides[1].pDoc);
    pComparison->m_strBeforeFile = strBeforeFile;
    input.pComparison = std::move(pComparison);
    input.pDiagDoc = std::move(sides[1].pDoc);

    if (!LoadVehicleAndCompany(args, &input, strCommand))
        return 1;
    const SReportJob job = MakeReportJob(args, std::move(input));
    if (parser.isSet(QStringLiteral("print")))
        return PrintOnQueue(strCommand, parser.value(QStringLiteral("printer")), 10,
                            [&](CPrintBackend& backend, CMessageSink& messages)
                            { PrintReport(job, backend, messages); });

    SReportSheet sheet;
    sheet.bLandscape = parser.isSet(QStringLiteral("landscape"));
    QString strOut = parser.value(QStringLiteral("output"));
    // Only the last suffix goes, and the folder with it: scans/car.v2.xml becomes
    // car.v2-compare.pdf in the current folder.
    if (strOut.isEmpty())
        strOut = QFileInfo(args.strDiagFile).completeBaseName() + QStringLiteral("-compare.pdf");
    // Asks ReportCompanyFile and not args for the company file, as the option may be empty while a
    // default file is used.
    if (RefuseOutputOverInput(
            strCommand, strOut,
            {strBeforeFile, args.strDiagFile, args.strVehicleFile, ReportCompanyFile(args)}))
        return 2;
    // Saved whole, as render saves: a failed run leaves an older PDF as it was.
    const int nPages = SaveReportPdf(job, strOut, sheet);
    if (nPages <= 0)
        return FailedPdf(strCommand, nPages, strOut);
    if (parser.isSet(QStringLiteral("png")))
    {
        const QString strDir = parser.value(QStringLiteral("png"));
        // A folder that cannot be made counts as 0 pages and so shares the message below. The PDF
        // is already saved by then and stays.
        const int nPngPages = QDir().mkpath(strDir) ? WriteReportPngs(job, strDir, sheet, nPngDpi) : 0;
        if (nPngPages <= 0)
        {
            PrintError(QStringLiteral("compare: cannot write the PNG pages into %1").arg(strDir));
            return 1;
        }
        // Runs only after the new pages are written: with 5 pages before and 3 now, page-4.png and
        // page-5.png go.
        RemoveEarlierPageImages(strDir, nPngPages);
    }
    std::printf("%d\n", nPages);
    return 0;
}
