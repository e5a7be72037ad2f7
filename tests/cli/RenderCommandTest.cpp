/*
 * Runs the report tool as a child process and judges its render, compare and layout commands from
 * outside: by exit status, stdout, stderr and the files it leaves. The cases expect status 0 for a
 * finished report, 1 when an input or output file fails, and 2 for wrong usage. After a successful
 * render, stdout is the page count, which several tests then hold against the PDF and the PNG
 * folder. Tests that run the tool more than once in one temporary folder depend on the order of
 * their runs, because a file left by one run would otherwise pass for the work of the next.
 */
#include "StringTable.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "FileBytes.h"
#include "PdfFiles.h"
#include "StoppedDiagnosis.h"
#include "ToolRun.h"

#include <cerrno>
#include <cstring>

#include <sys/resource.h>

namespace
{
// Input that cannot become a report ends with status 1 and the matching message, prints nothing on
// stdout and leaves no PDF behind.
TEST(RenderCommand, PrintCommandChecksComeFirst)
{
    QTemporaryDir dir;
    const QString strEmpty = dir.filePath(QStringLiteral("empty.xml"));
    QFile file(strEmpty);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Well-formed XML that opens without trouble, so the run gets past the open check and has to
    // fail on the absent diagnosis instead.
    file.write("<Report><System name=\"A\"/></Report>");
    file.close();

    struct SCase
    {
        QStringList arrArgs;
        int nMessage;
    };
    // An empty path still counts as an argument given, so it ends with status 1; leaving the
    // argument out altogether is wrong usage and ends with 2, as WrongUsageIsToldClearly expects.
    const SCase arrCase[] = {
        {{QStringLiteral("render"), QString()}, StringId::MsgNoDiagFile},
        {{QStringLiteral("render"), dir.filePath(QStringLiteral("missing.xml"))},
         StringId::MsgDiagOpenFailed},
        {{QStringLiteral("render"), strEmpty}, StringId::MsgNoDiagnosis},
        {{QStringLiteral("layout"), strEmpty, QStringLiteral("--json")}, StringId::MsgNoDiagnosis},
    };
    for (const SCase& c : arrCase)
    {
        const SProcessResult run = RunTool(c.arrArgs);
        EXPECT_EQ(run.nExit, 1) << c.arrArgs.join(u' ').toStdString();
        EXPECT_TRUE(run.strErr.contains(LoadString(c.nMessage))) << run.strErr.toStdString();
        EXPECT_TRUE(run.strOut.isEmpty());
    }
    // The pattern takes any PDF name, since none of these runs names its output with -o.
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("*.pdf")}).isEmpty());
}

// A diagnosis file that breaks off still gives its report, with a warning that names the
// line; a comparison says which of its files it is about. A file read whole warns of nothing.
TEST(RenderCommand, FileThatStopsHalfWayWarnsAndStillRenders)
{
    QTemporaryDir dir;
    const QString strStopped = dir.filePath(QStringLiteral("stopped.xml"));
    WriteFile(strStopped, kStoppedDiagnosis);
    const QString strWhole = Example("sample-diagnosis.xml");
    const QString strNote = StoppedDiagnosisNote();
    const QString strPdf = dir.filePath(QStringLiteral("out.pdf"));
    // The warnings are whole stderr lines in the order expected. The first file of compare is the
    // one called 修理前, the second 修理後, so swapping the arguments swaps the word before the same
    // note.
    const struct
    {
        QStringList arrArgs;
        QStringList arrWarnings;
    } arrCases[] = {
        {{QStringLiteral("render"), strStopped, QStringLiteral("-o"), strPdf},
         {QStringLiteral("karvello-report: render: warning: ") + strNote}},
        {{QStringLiteral("render"), strWhole, QStringLiteral("-o"), strPdf}, {}},
        {{QStringLiteral("compare"), strStopped, strWhole, QStringLiteral("-o"), strPdf},
         {QStringLiteral("karvello-report: compare: warning: 修理前の") + strNote}},
        {{QStringLiteral("compare"), strWhole, strStopped, QStringLiteral("-o"), strPdf},
         {QStringLiteral("karvello-report: compare: warning: 修理後の") + strNote}},
        {{QStringLiteral("compare"), strStopped, strStopped, QStringLiteral("--json")},
         {QStringLiteral("karvello-report: compare: warning: 修理前の") + strNote,
          QStringLiteral("karvello-report: compare: warning: 修理後の") + strNote}},
    };
    for (const auto& c : arrCases)
    {
        SCOPED_TRACE(c.arrArgs.join(u' ').toStdString());
        // The cases share one output path; without this, the PDF of the case before would satisfy
        // the exists check below.
        QFile::remove(strPdf);
        const SProcessResult run = RunTool(c.arrArgs);
        EXPECT_EQ(run.nExit, 0) << run.strErr.toStdString();
        QStringList arrLines = run.strErr.split(u'\n', Qt::SkipEmptyParts);
        // Comparing the whole list also catches extra lines: the whole file must give an empty
        // list, and two broken files exactly two warnings, the first file's first.
        EXPECT_EQ(arrLines, c.arrWarnings);
        // With --json, stdout carries the comparison itself instead of a page count, and that case
        // names no PDF to look for.
        if (c.arrArgs.contains(QStringLiteral("--json")))
            EXPECT_TRUE(run.strOut.contains(QStringLiteral("\"ok\"")));
        else
        {
            EXPECT_TRUE(QFile::exists(strPdf));
            // toInt() gives 0 for text that is not a number, so this also fails if anything
            // besides the count is printed.
            EXPECT_EQ(run.strOut.trimmed().toInt() > 0, true) << run.strOut.toStdString();
        }
    }
}

// Wrong usage ends with status 2, leaves stdout empty and starts its message with the program and
// the command, for example "karvello-report: render:".
TEST(RenderCommand, WrongUsageIsToldClearly)
{
    // Nothing here creates a.xml or b.xml: status 2 instead of 1 shows that surplus arguments are
    // refused before a missing file is reported.
    const QStringList arrBad[] = {
        {QStringLiteral("render"), Example("sample-diagnosis.xml"), QStringLiteral("--dpi"),
         QStringLiteral("abc")},
        {QStringLiteral("render"), Example("sample-diagnosis.xml"), QStringLiteral("--screen-dpi"),
         QStringLiteral("0")},
        {QStringLiteral("render"), Example("sample-diagnosis.xml"), QStringLiteral("--bogus")},
        {QStringLiteral("layout"), QStringLiteral("a.xml"), QStringLiteral("b.xml")},
        // No diagnosis file at all, and an image resolution without images.
        {QStringLiteral("render")},
        {QStringLiteral("layout"), QStringLiteral("--json")},
        {QStringLiteral("render"), Example("sample-diagnosis.xml"), QStringLiteral("--png-dpi"),
         QStringLiteral("100")},
    };
    for (const QStringList& arrArgs : arrBad)
    {
        const SProcessResult run = RunTool(arrArgs);
        EXPECT_EQ(run.nExit, 2) << arrArgs.join(u' ').toStdString();
        EXPECT_TRUE(run.strErr.startsWith(QStringLiteral("karvello-report: ") + arrArgs.first() + u':'))
            << run.strErr.toStdString();
        EXPECT_TRUE(run.strOut.isEmpty());
    }
    // The message is the one an empty path gets in PrintCommandChecksComeFirst; only the exit
    // status tells the two apart.
    EXPECT_TRUE(RunTool({QStringLiteral("render")}).strErr.contains(LoadString(StringId::MsgNoDiagFile)));
    const SProcessResult help = RunTool({QStringLiteral("render"), QStringLiteral("--help")});
    EXPECT_EQ(help.nExit, 0);
    EXPECT_TRUE(help.strOut.contains("--landscape"));
}

TEST(RenderCommand, SampleBecomesAThreePagePdfEmbeddingItsFontWithInstalledFonts)
{
    QTemporaryDir dir;
    const QString strPdf = dir.filePath(QStringLiteral("out.pdf"));
    const QString strPng = dir.filePath(QStringLiteral("png"));
    const SProcessResult run =
        RunTool(QStringList{QStringLiteral("render")} + SampleArgs() +
                QStringList{QStringLiteral("-o"), strPdf, QStringLiteral("--png"), strPng,
                            QStringLiteral("--png-dpi"), QStringLiteral("60")});
    ASSERT_EQ(run.nExit, 0) << run.strErr.toStdString();
    EXPECT_EQ(run.strOut, "3\n");
    EXPECT_FALSE(run.strErr.contains(u'[')); // no progress bar when stderr is not a terminal

    QFile file(strPdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray pdf = file.readAll();
    EXPECT_TRUE(pdf.startsWith("%PDF"));
    // Counts the page objects: [^s] keeps out the /Pages node of the page tree. Latin-1 turns each
    // byte into one character, so the binary streams in the PDF do no harm to the search.
    EXPECT_EQ(QString::fromLatin1(pdf).count(QRegularExpression(QStringLiteral("/Type\\s*/Page[^s]"))), 3);
    EXPECT_TRUE(pdf.contains("/FontFile2")); // the Japanese face travels with the PDF
    EXPECT_EQ(QDir(strPng).entryList({QStringLiteral("page-*.png")}).size(), 3);
    // The last page is opened to show that the numbering starts at 1. Its size follows from 210 x
    // 297 mm: 210 * 60 / 25.4 = 496.06 gives 496, and 297 * 60 / 25.4 = 701.57 gives 702.
    const QImage page(QDir(strPng).filePath(QStringLiteral("page-3.png")));
    EXPECT_EQ(page.size(), QSize(496, 702)); // the whole A4 sheet at 60 dpi
}

// The images are pictures of the PDF's pages: laying them out again at their own
// resolution would change the logical page and with it the page breaks (landscape at 40 or
// 43 dpi gave one page fewer than the PDF).
TEST(RenderCommand, PngPagesAreOnePerPdfPageAtAnyResolution)
{
    for (const char* pszDpi : {"36", "40", "43", "150"})
    {
        SCOPED_TRACE(pszDpi);
        QTemporaryDir dir;
        const QString strPdf = dir.filePath(QStringLiteral("out.pdf"));
        const QString strPng = dir.filePath(QStringLiteral("png"));
        const SProcessResult run = RunTool(
            QStringList{QStringLiteral("render")} + SampleArgs() +
            QStringList{QStringLiteral("--landscape"), QStringLiteral("-o"), strPdf, QStringLiteral("--png"),
                        strPng, QStringLiteral("--png-dpi"), QString::fromLatin1(pszDpi)});
        ASSERT_EQ(run.nExit, 0) << run.strErr.toStdString();
        // The tool's own count is the expected value for both the PDF and the folder, so the test
        // does not depend on how many pages the sample takes in landscape.
        const int nPages = run.strOut.trimmed().toInt();
        QFile file(strPdf);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromLatin1(file.readAll())
                      .count(QRegularExpression(QStringLiteral("/Type\\s*/Page[^s]"))),
                  nPages);
        EXPECT_EQ(QDir(strPng).entryList({QStringLiteral("page-*.png")}).size(), nPages);
        const QImage page(QDir(strPng).filePath(QStringLiteral("page-%1.png").arg(nPages)));
        const int nDpi = QString::fromLatin1(pszDpi).toInt();
        // Landscape puts the 297 mm side across. At 40 dpi this is 467.7 by 330.7, so 468 x 331
        // pixels.
        EXPECT_EQ(page.size(), QSize(qRound(297 * nDpi / 25.4), qRound(210 * nDpi / 25.4)));
        // The image stores its resolution per metre: 40 dpi is 40 / 0.0254 = 1574.8, rounded to
        // 1575.
        EXPECT_EQ(page.dotsPerMeterX(), qRound(nDpi / 0.0254));
    }
}

// A page that cannot be written whole (here: past the largest file the run may write, which
// the tool reports as it does a full disk) leaves the page of that name from before as it
// was, and nothing half-written.
TEST(RenderCommand, PngPageThatCannotBeWrittenLeavesTheOldOneWhole)
{
    QTemporaryDir dir;
    const QString strPng = dir.filePath(QStringLiteral("png"));
    ASSERT_TRUE(QDir().mkpath(strPng));
    // Deliberately no real image, so that any rewriting of the page shows in the byte comparison
    // at the end.
    WriteFile(strPng + QStringLiteral("/page-1.png"), "the page from before");
    const QString strPdf = dir.filePath(QStringLiteral("out.pdf"));
    QProcess process;
    // The modifier runs in the child between fork and exec, so the limit binds the tool and not
    // this test process. Only calls that are safe at that point belong in it. The limit holds for
    // each file by itself, not for their sum.
    process.setChildProcessModifier(
        []
        {
            // The PDF of one page fits; a page image at 600 dpi does not.
            const rlimit limit{150000, 150000};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
    process.start(ReportToolPath(),
                  {QStringLiteral("render"), Example("compare-after.xml"), QStringLiteral("-o"), strPdf,
                   QStringLiteral("--png"), strPng, QStringLiteral("--png-dpi"), QStringLiteral("600")});
    ASSERT_TRUE(process.waitForFinished(60000));
    // Writing past the limit raises SIGXFSZ, which ends a process by default; a normal exit shows
    // that the tool met the failure as a write error instead.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_TRUE(process.readAllStandardError().contains("cannot write the PNG pages"));
    EXPECT_EQ(PdfPages(strPdf), 1) << "the run got as far as the pages";
    EXPECT_EQ(ReadAll(strPng + QStringLiteral("/page-1.png")), QByteArray("the page from before"));
    // Hidden files are listed too, so a temporary file left under a dot name would fail the test.
    EXPECT_EQ(QDir(strPng).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("page-1.png")});
}

// A second report rendered into the same folder leaves no page of the first beyond its
// own; files that only look alike are not touched.
TEST(RenderCommand, PngFolderHoldsOneReportsPages)
{
    QTemporaryDir dir;
    const QString strPng = dir.filePath(QStringLiteral("png"));
    const QString strPdf = dir.filePath(QStringLiteral("out.pdf"));
    // A folder with the name of a page: it must survive the clean-up like the other look-alikes.
    ASSERT_TRUE(QDir().mkpath(strPng + QStringLiteral("/page-8.png")));
    const QStringList arrOthers = {"page-07.png", "page-x.png", "page-2.png.bak", "notes.txt", "page-8.png"};
    // The first four names only; the fifth, page-8.png, already exists as a folder.
    for (const QString& strName : arrOthers.mid(0, 4))
        WriteFile(strPng + u'/' + strName, "not a page of ours");
    WriteFile(strPng + QStringLiteral("/page-9.png"), "a page of an even earlier run");
    SProcessResult run = RunTool(QStringList{QStringLiteral("render")} + SampleArgs() +
                                 QStringList{QStringLiteral("-o"), strPdf, QStringLiteral("--png"), strPng});
    ASSERT_EQ(run.nExit, 0) << run.strErr.toStdString();
    // The first report needs more than one page, or the one-page report after it would have none
    // of its pages to clear away.
    ASSERT_GT(run.strOut.trimmed().toInt(), 1);

    run = RunTool({QStringLiteral("render"), Example("compare-after.xml"), QStringLiteral("-o"), strPdf,
                   QStringLiteral("--png"), strPng});
    ASSERT_EQ(run.nExit, 0) << run.strErr.toStdString();
    ASSERT_EQ(run.strOut.trimmed().toInt(), 1);
    // What may remain is the look-alikes and the single new page. page-9.png and the first
    // report's pages from 2 on must be gone.
    QStringList arrExpected = arrOthers + QStringList{QStringLiteral("page-1.png")};
    arrExpected.sort();
    EXPECT_EQ(QDir(strPng).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden, QDir::Name),
              arrExpected);

    // compare's pages the same way.
    WriteFile(strPng + QStringLiteral("/page-5.png"), "a page of an earlier run");
    run = RunTool({QStringLiteral("compare"), Example("compare-before.xml"), Example("compare-after.xml"),
                   QStringLiteral("-o"), strPdf, QStringLiteral("--png"), strPng});
    ASSERT_EQ(run.nExit, 0) << run.strErr.toStdString();
    ASSERT_EQ(run.strOut.trimmed().toInt(), 1);
    EXPECT_EQ(QDir(strPng).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden, QDir::Name),
              arrExpected);
}

// A file that cannot be written or read is told with the system's reason, and the
// diagnosis file that does not open by its name.
TEST(RenderCommand, FailuresSayTheFileAndTheReason)
{
    QTemporaryDir dir;
    SProcessPlace place;
    // Fixes the language of the system's reason, so that it can match the strerror text taken in
    // this process.
    place.env.insert("LC_ALL", "C");
    const QString strNoFolder = dir.filePath(QStringLiteral("no folder/r.pdf"));
    const QString strMissing = dir.filePath(QStringLiteral("nope.xml"));
    const QString strNoEntry = QString::fromLocal8Bit(std::strerror(ENOENT));
    // An output that fails is told as path and reason; an input that fails has the same pair in
    // brackets after the general message. A folder given as input does exist, so its reason is the
    // program's own text and not ENOENT.
    const struct
    {
        QStringList arrArgs;
        QString strTold;
    } arrCases[] = {
        {QStringList{"render"} + SampleArgs() + QStringList{"-o", strNoFolder},
         strNoFolder + ": " + strNoEntry},
        {{"compare", Example("compare-before.xml"), Example("compare-after.xml"), "-o", strNoFolder},
         strNoFolder + ": " + strNoEntry},
        {{"render", strMissing},
         LoadString(StringId::MsgDiagOpenFailed) + " (" + strMissing + ": " + strNoEntry + ")"},
        {{"render", dir.path()},
         LoadString(StringId::MsgDiagOpenFailed) + " (" + dir.path() + ": " +
             LoadString(StringId::TextNotARegularFile) + ")"},
    };
    for (const auto& c : arrCases)
    {
        const SProcessResult run = RunTool(c.arrArgs, place);
        EXPECT_EQ(run.nExit, 1) << c.arrArgs.join(u' ').toStdString();
        EXPECT_TRUE(run.strErr.contains(c.strTold)) << run.strErr.toStdString();
    }
}

// Exact metrics are expected only from the run with --fixed-metrics. The byte comparison covers
// key order and indentation as well as content, because Qt keeps an object's keys sorted when it
// writes them.
TEST(LayoutCommand, JsonHoldsMetricsAndEveryPage)
{
    const SProcessResult run =
        RunTool(QStringList{QStringLiteral("layout")} + SampleArgs() +
                QStringList{QStringLiteral("--json"), QStringLiteral("--fixed-metrics")});
    ASSERT_EQ(run.nExit, 0) << run.strErr.toStdString();
    QJsonParseError error;
    const QJsonObject root = QJsonDocument::fromJson(run.strOut.toUtf8(), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    // Written page by page, it is still byte for byte what Qt's JSON writer makes of the
    // whole document.
    EXPECT_EQ(run.strOut.toUtf8(),
              QJsonDocument::fromJson(run.strOut.toUtf8()).toJson(QJsonDocument::Indented));
    const QJsonObject metrics = root[u"metrics"].toObject();
    EXPECT_EQ(metrics[u"textChar"].toArray(), (QJsonArray{6, 12}));
    EXPECT_EQ(metrics[u"padX"].toInt(), 3);
    EXPECT_EQ(metrics[u"printerDpi"].toArray(), (QJsonArray{600, 600}));
    const int nPages = root[u"pageCount"].toInt();
    // At least two pages, so that the loop below sees page numbers that differ.
    ASSERT_GE(nPages, 2);
    const QJsonArray arrPages = root[u"pages"].toArray();
    ASSERT_EQ(arrPages.size(), nPages);
    for (int i = 0; i < nPages; ++i)
    {
        const QJsonObject page = arrPages[i].toObject();
        EXPECT_EQ(page[u"number"].toInt(), i + 1);
        // One matching text item on the page is enough. With three pages, index 0 must carry
        // number 1 and the text "1 / 3".
        bool bHasNumber = false;
        for (const QJsonValue& item : page[u"items"].toArray())
            bHasNumber |= item[u"op"] == u"text"_qs &&
                          item[u"text"] == QStringLiteral("%1 / %2").arg(i + 1).arg(nPages);
        EXPECT_TRUE(bHasNumber);
    }

    // Goes without --json, and its output is still parsed as JSON; only the orientation is looked
    // at.
    const SProcessResult landscape = RunTool(QStringList{QStringLiteral("layout")} + SampleArgs() +
                                             QStringList{QStringLiteral("--landscape")});
    ASSERT_EQ(landscape.nExit, 0);
    EXPECT_EQ(QJsonDocument::fromJson(landscape.strOut.toUtf8()).object()[u"metrics"][u"orientation"].toInt(),
              2);
}
} // namespace
