/*
 * Holds two commands that share one path: parse and check the options, start the application, load
 * the input and turn it into a report job. RunRender saves that job as a PDF, then writes page
 * images and a history record if asked, and prints the page count last. RunLayout draws the same
 * job on a recording surface and streams the recorded items as JSON, one page at a time. Wrong
 * usage ends with 2 and a failed run with 1. Progress goes to stderr, so stdout carries nothing
 * but the result.
 */
#include "CommandArgs.h"
#include "Commands.h"
#include "FileNames.h"
#include "FixedMetricsSurface.h"
#include "HistoryRecorder.h"
#include "RecordingSurface.h"
#include "ReportArgs.h"
#include "ReportFiles.h"
#include "ReportInput.h"
#include "ReportJob.h"
#include "ReportLayout.h"
#include "ReportOutput.h"
#include "ReportRenderer.h"
#include "StringTable.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>

#include <cstdio>
#include <unistd.h>

namespace
{
// A progress bar on stderr, only where a person watches it.
class CProgressBar
{
public:
    CProgressBar() : m_bShow(isatty(STDERR_FILENO) == 1) {}
    // Each update returns to the start of the same line, so the line is still open when the bar
    // goes away. A bar that never drew adds no empty line.
    ~CProgressBar()
    {
        if (m_bShown)
            std::fputs("\n", stderr);
    }
    void Update(int nPage, int nPageCount)
    {
        // The page count is the divisor below, so zero has to leave here.
        if (!m_bShow || nPageCount <= 0)
            return;
        const int nWidth = 40;
        // Widened before multiplying, so that a large page number cannot overflow int. Page 3 of 8
        // gives 3 * 40 / 8 = 15 filled cells and 37 percent, both rounded down.
        const int nFilled = static_cast<int>(static_cast<long long>(nPage) * nWidth / nPageCount);
        const int nPercent = static_cast<int>(static_cast<long long>(nPage) * 100 / nPageCount);
        // Of 1000 pages, page 10 draws 1 percent and pages 11 to 19 are skipped. The last page is
        // drawn in any case, so the bar ends full. The starting value of -1 lets the first call
        // through even at 0 percent.
        if (nPercent == m_nPercent && nPage != nPageCount)
            return; // a long report would otherwise write a line per page
        m_nPercent = nPercent;
        // The precision cuts each literal to its share, and the two shares add up to nWidth. A
        // precision can only shorten, so both literals must be at least nWidth characters long;
        // widening the bar means lengthening them too.
        std::fprintf(stderr, "\r[%.*s%.*s] %d / %d", nFilled, "########################################",
                     nWidth - nFilled, "                                        ", nPage, nPageCount);
        std::fflush(stderr);
        m_bShown = true;
    }

private:
    bool m_bShow;
    bool m_bShown = false;
    int m_nPercent = -1;
};

QJsonArray PairJson(int a, int b)
{
    return {a, b};
}

void WriteOut(const QByteArray& data)
{
    // The length is passed explicitly, so the data needs no terminator. It goes through the same
    // stdio buffer as printf, which keeps the output in order.
    std::fwrite(data.constData(), 1, static_cast<size_t>(data.size()), stdout);
}
} // namespace

int RunRender(const QStringList& arrArgs)
{
    const QString strCommand = QStringLiteral("render");
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Renders the diagnosis report as a PDF (A4, one page per report page) and, on request, as "
        "PNG images of the pages. Prints the page count on stdout."));
    AddReportOptions(parser);
    parser.addOption({{QStringLiteral("o"), QStringLiteral("output")},
                      QStringLiteral("The PDF to write (default: DIAG with .pdf in the current folder)."),
                      QStringLiteral("OUT.pdf")});
    parser.addOption({QStringLiteral("png"),
                      QStringLiteral("Also write page-1.png, page-2.png, ... into DIR; page-N.png files of "
                                     "an earlier run beyond this report's pages are removed."),
                      QStringLiteral("DIR")});
    parser.addOption({QStringLiteral("dpi"),
                      QStringLiteral("Device pixels per inch the PDF is laid out at (default 600)."),
                      QStringLiteral("N")});
    AddPngDpiOption(parser);
    parser.addOption({QStringLiteral("landscape"), QStringLiteral("A4 landscape instead of portrait.")});
    parser.addOption(
        {QStringLiteral("record"),
         QStringLiteral("Record the report in the history as an issued PDF (render records nothing "
                        "without it).")});
    if (const int nExit = ParseCommandArgs(parser, strCommand, arrArgs); nExit >= 0)
        return nExit;

    SReportArgs args;
    SReportSheet sheet;
    if (!ReadReportArgs(parser, strCommand, &args) ||
        !ReadIntOption(parser, strCommand, QStringLiteral("dpi"), 36, 2400, &sheet.nDpi))
        return 2;
    sheet.bLandscape = parser.isSet(QStringLiteral("landscape"));
    int nPngDpi = kDefaultPngDpi;
    // Read whether or not --png is given, so a refused value ends the run before anything is
    // loaded or written.
    if (!ReadPngDpi(parser, strCommand, &nPngDpi))
        return 2;
    StartApplication(true);

    SReportInput input;
    if (!LoadReportInput(args, &input, strCommand))
        return 1;
    // The input is moved into the job and must not be used afterwards; later steps reach it
    // through job.pInput.
    const SReportJob job = MakeReportJob(args, std::move(input));

    QString strOut = parser.value(QStringLiteral("output"));
    if (strOut.isEmpty())
    {
        // The diagnosis file's whole name without its ".xml": "my.car" gives "my.car.pdf",
        // never "my.pdf", and a PDF is never written over the file it was made from.
        QString strBase = QFileInfo(args.strDiagFile).fileName();
        // The four characters include the dot: "car.xml" becomes "car" and then "car.pdf".
        // fileName() has already dropped the folder, which is why the default lands in the current
        // one.
        if (HasExtension(strBase, QStringLiteral("xml")))
            strBase.chop(4);
        strOut = strBase + QStringLiteral(".pdf");
    }
    // Has to run before the PDF is saved, and covers a name given with --output as well as the
    // default one.
    if (RefuseOutputOverInput(strCommand, strOut,
                              {args.strDiagFile, args.strVehicleFile, ReportCompanyFile(args)}))
        return 2;

    // Put in place in one piece at the end: a failed run leaves no half PDF behind and an
    // older PDF of the same name as it was.
    int nPages = 0;
    {
        // The inner block destroys the bar, and so ends its line, before FailedPdf can print a
        // message.
        CProgressBar progress;
        nPages =
            SaveReportPdf(job, strOut, sheet, [&](int nPage, int nCount) { progress.Update(nPage, nCount); });
    }
    // Zero or less is a failure; the number is passed on along with the path, and FailedPdf
    // supplies the exit status.
    if (nPages <= 0)
        return FailedPdf(strCommand, nPages, strOut);

    if (parser.isSet(QStringLiteral("png")))
    {
        const QString strDir = parser.value(QStringLiteral("png"));
        // A folder that already exists counts as success. From here on the PDF is in place, so a
        // failure with the images returns 1 but leaves the PDF, makes no history record and prints
        // no page count.
        if (!QDir().mkpath(strDir))
        {
            PrintError(QStringLiteral("render: cannot make the folder %1").arg(strDir));
            return 1;
        }
        CProgressBar progress;
        const int nPngPages = WriteReportPngs(job, strDir, sheet, nPngDpi, nullptr,
                                              [&](int nPage, int nCount) { progress.Update(nPage, nCount); });
        if (nPngPages <= 0)
        {
            const QString strReason = SaveFailureReason();
            PrintError(strReason.isEmpty()
                           ? QStringLiteral("render: cannot write the PNG pages into %1").arg(strDir)
                           : QStringLiteral("render: cannot write the PNG pages into %1: %2")
                                 .arg(strDir, strReason));
            return 1;
        }
        // Done only once the new images are written, so a failed run removes none here. With 3
        // pages now and 5 before, page-4.png and page-5.png go.
        RemoveEarlierPageImages(strDir, nPngPages);
    }

    // The PDF stands either way; a record that was lost is said.
    if (parser.isSet(QStringLiteral("record")) &&
        !RecordIssuedReport(*job.pInput, QStringLiteral("pdf"), QFileInfo(strOut).absoluteFilePath()))
        PrintError(QStringLiteral("render: ") + LoadString(StringId::MsgHistoryNotKept));
    // Still printed, with exit status 0, when only the history record was lost.
    std::printf("%d\n", nPages);
    return 0;
}

int RunLayout(const QStringList& arrArgs)
{
    const QString strCommand = QStringLiteral("layout");
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Lays the diagnosis report out as 'render' does and writes, as JSON on stdout, the page "
        "metrics and, per page, every text with its rectangle, every line, fill and clip, in "
        "logical units."));
    AddReportOptions(parser);
    parser.addOption({QStringLiteral("json"), QStringLiteral("JSON output (the only form there is).")});
    parser.addOption({QStringLiteral("dpi"), QStringLiteral("Printer pixels per inch (default 600)."),
                      QStringLiteral("N")});
    parser.addOption({QStringLiteral("landscape"), QStringLiteral("A4 landscape instead of portrait.")});
    parser.addOption(
        {QStringLiteral("fixed-metrics"),
         QStringLiteral("Measure text with round metrics (character width = font height / 2, line "
                        "height = font height) instead of the report font.")});
    if (const int nExit = ParseCommandArgs(parser, strCommand, arrArgs); nExit >= 0)
        return nExit;

    SReportArgs args;
    SReportSheet sheet;
    if (!ReadReportArgs(parser, strCommand, &args) ||
        !ReadIntOption(parser, strCommand, QStringLiteral("dpi"), 36, 2400, &sheet.nDpi))
        return 2;
    sheet.bLandscape = parser.isSet(QStringLiteral("landscape"));
    StartApplication(true);

    SReportInput input;
    if (!LoadReportInput(args, &input, strCommand))
        return 1;
    const SReportJob job = MakeReportJob(args, std::move(input));

    // The real font metrics come from a painter surface; it paints on a one-pixel image,
    // since only what is drawn matters here, not how it looks.
    QImage image(1, 1, QImage::Format_RGB32);
    // The order of these locals matters, as they are destroyed in reverse: the recording surface
    // goes before the surface it wraps, that one before the painter, and the painter before its
    // image.
    QPainter painter(&image);
    // Both kinds get the same Caps(), so --fixed-metrics changes how text is measured but not the
    // sheet.
    std::unique_ptr<CDrawSurface> pInner;
    if (parser.isSet(QStringLiteral("fixed-metrics")))
        pInner = std::make_unique<CFixedMetricsSurface>(sheet.Caps());
    else
        pInner = std::make_unique<CPainterSurface>(&painter, sheet.Caps());
    // Takes a plain pointer and leaves ownership with pInner.
    CRecordingSurface surface(pInner.get());

    SPrintInfo info;
    BeginReportJob(job, &surface, &info);
    // Tested before the first WriteOut, so a refused report leaves no partial JSON on stdout.
    if (info.HasTooManyPages())
    {
        PrintError(QStringLiteral("layout: %1 (%2 pages, at most %3)")
                       .arg(LoadString(StringId::MsgTooManyPages))
                       .arg(info.nLaidOutPages)
                       .arg(SPrintInfo::kMaxPages));
        return 1;
    }
    const SPageMetrics& PM = info.pLayout->m_metrics;
    const QJsonObject metrics{
        {"page",
         QJsonArray{PM.m_rectPage.left, PM.m_rectPage.top, PM.m_rectPage.right, PM.m_rectPage.bottom}},
        {"padX", PM.m_nPadX},
        {"padY", PM.m_nPadY},
        {"indent", PM.m_nIndent},
        {"gap", PM.m_nGap},
        {"orientation", PM.m_nOrientation},
        {"windowExt", PairJson(PM.m_sizeWindowExt.width(), PM.m_sizeWindowExt.height())},
        {"viewportExt", PairJson(PM.m_sizeViewportExt.width(), PM.m_sizeViewportExt.height())},
        {"viewportOrg", PairJson(PM.m_ptViewportOrg.x(), PM.m_ptViewportOrg.y())},
        {"printerDpi", PairJson(PM.m_nPrinterDpiX, PM.m_nPrinterDpiY)},
        {"screenDpi", PairJson(PM.m_nScreenDpiX, PM.m_nScreenDpiY)},
        {"titleChar", PairJson(PM.m_sizeTitleChar.width(), PM.m_sizeTitleChar.height())},
        {"headingChar", PairJson(PM.m_sizeHeadingChar.width(), PM.m_sizeHeadingChar.height())},
        {"textChar", PairJson(PM.m_sizeTextChar.width(), PM.m_sizeTextChar.height())},
        {"boldChar", PairJson(PM.m_sizeBoldChar.width(), PM.m_sizeBoldChar.height())},
    };
    // The document {"metrics", "pageCount", "pages"} as Qt's indented JSON writes it, but
    // written page by page, so that a long report never stands in memory whole: the
    // metrics and page count first, then each page's object as it is drawn, indented to
    // its place in the "pages" array ("pages" sorts last, as Qt orders the keys).
    QByteArray head = QJsonDocument(QJsonObject{{"metrics", metrics}, {"pageCount", int(info.nMaxPage)}})
                          .toJson(QJsonDocument::Indented);
    // Takes off the closing brace with the line breaks around it, which reopens the object: the
    // text now ends right after the page count, and the comma added next continues it with
    // "pages".
    head.chop(3); // "\n}\n"
    head += ",\n    \"pages\": [";
    WriteOut(head);
    // Two levels of Qt's four-space indentation, one for the "pages" key and one for an element of
    // its array.
    const QByteArray indent(8, ' ');
    for (int nPage = info.nMinPage; nPage <= info.nMaxPage; ++nPage)
    {
        // Forgets the previous page, so that front() below is the page just drawn and the
        // recording does not grow with the report.
        surface.Clear();
        surface.BeginPage(nPage);
        // DrawReportPage takes no page number of its own, so it has to be set in info before the
        // call.
        info.nCurPage = nPage;
        DrawReportPage(&surface, &info);
        QJsonArray arrItems;
        for (const SDrawItem& item : surface.Pages().front().arrItem)
            arrItems.append(item.ToJson());
        QByteArray page = QJsonDocument(QJsonObject{{"number", nPage}, {"items", arrItems}})
                              .toJson(QJsonDocument::Indented);
        // Drops the line break after the closing brace, so that the comma before the next page
        // follows the brace directly.
        page.chop(1);
        // JSON strings hold their line breaks escaped: every line break here is the layout's.
        page.replace('\n', "\n" + indent);
        // The separator is written before a page, not after it, so the last page needs no special
        // case. The first page gets only a line break; the others get a comma too.
        WriteOut((nPage == info.nMinPage ? QByteArray("\n") : QByteArray(",\n")) + indent + page);
    }
    // Closes the array and then the object reopened above. With no page in the range the array is
    // just empty and the JSON still valid.
    WriteOut("\n    ]\n}\n");
    return 0;
}
