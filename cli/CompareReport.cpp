#include "Commands.h"
#include "Comparison.h"
#include "DiagnosisWarning.h"
#include "PrintCommand.h"
#include "PrintJob.h"
#include "ReportArgs.h"
#include "ReportFiles.h"
#include "ReportOutput.h"
#include "ReportState.h"
#include "StringTable.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

int RunCompareReport(const QCommandLineParser& parser, const QStringList& arrPositional, int nPngDpi)
{
    const QString strCommand = QStringLiteral("compare");
    StartApplication(true);

    // Each file passes the print button's checks; the message says which one failed.
    CReportState stateBefore;
    stateBefore.m_strDiagFile = arrPositional.value(0);
    CReportState state;
    SReportArgs args;
    args.strDiagFile = arrPositional.value(1);
    args.strVehicleFile = parser.value(QStringLiteral("vehicle"));
    args.strCompanyFile = parser.value(QStringLiteral("company"));
    state.m_strDiagFile = args.strDiagFile;
    struct SSide
    {
        CReportState* pState;
        int nWhich;
    };
    for (const SSide& side :
         {SSide{&stateBefore, StringId::MsgBeforeFile}, SSide{&state, StringId::MsgAfterFile}})
    {
        if (const int nMessage = LoadDiagnosisForPrint(*side.pState); nMessage != 0)
        {
            PrintError(QStringLiteral("compare: ") + LoadString(side.nWhich) + LoadString(nMessage));
            return 1;
        }
    }
    for (const SSide& side :
         {SSide{&stateBefore, StringId::MsgBeforeFile}, SSide{&state, StringId::MsgAfterFile}})
        WarnOfStoppedDiagnosis(strCommand, *side.pState->m_pDiagDoc, side.nWhich);

    state.m_pComparison = std::make_unique<CComparison>();
    state.m_pComparison->Build(*stateBefore.m_pDiagDoc, *state.m_pDiagDoc);
    state.m_pComparison->m_strBeforeFile = stateBefore.m_strDiagFile;

    PrepareReportState(args, &state);
    if (!LoadVehicleAndCompany(args, &state, strCommand))
        return 1;
    if (parser.isSet(QStringLiteral("print")))
        return PrintOnQueue(state, strCommand, parser.value(QStringLiteral("printer")), 10, PrintReport);

    SReportSheet sheet;
    sheet.bLandscape = parser.isSet(QStringLiteral("landscape"));
    QString strOut = parser.value(QStringLiteral("output"));
    if (strOut.isEmpty())
        strOut = QFileInfo(args.strDiagFile).completeBaseName() + QStringLiteral("-compare.pdf");
    if (RefuseOutputOverInput(
            strCommand, strOut,
            {stateBefore.m_strDiagFile, args.strDiagFile, args.strVehicleFile, ReportCompanyFile(args)}))
        return 2;
    // Saved whole, as render saves: a failed run leaves an older PDF as it was.
    const int nPages = SaveReportPdf(state, strOut, sheet);
    if (nPages <= 0)
        return FailedPdf(strCommand, nPages, strOut);
    if (parser.isSet(QStringLiteral("png")))
    {
        const QString strDir = parser.value(QStringLiteral("png"));
        const int nPngPages = QDir().mkpath(strDir) ? WriteReportPngs(state, strDir, sheet, nPngDpi) : 0;
        if (nPngPages <= 0)
        {
            PrintError(QStringLiteral("compare: cannot write the PNG pages into %1").arg(strDir));
            return 1;
        }
        RemoveEarlierPageImages(strDir, nPngPages);
    }
    std::printf("%d\n", nPages);
    return 0;
}
