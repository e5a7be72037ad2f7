// The print job and `karvello-report print` through a real CUPS scheduler that the test
// set-up starts on loopback (scripts/cups-test-server.sh), with a cups-pdf queue whose
// output is checked, a raw queue and a queue that rejects jobs. Skipped, with the reason,
// where no scheduler could be started.
#include "CupsPrintBackend.h"
#include "DialogPrinterChooser.h"
#include "PrintCommand.h"
#include "PrintJob.h"
#include "PrintTestSupport.h"
#include "ReportFonts.h"
#include "ReportState.h"
#include "StringTable.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QHash>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>

#include <cups/cups.h>
#include <gtest/gtest.h>

#include "CupsTestJobs.h"
#include "FileBytes.h"
#include "PdfFiles.h"
#include "TestServerEnv.h"
#include "TooLongReport.h"
#include "ToolRun.h"

#include <csignal>
#include <functional>
#include <ostream>

namespace
{
// The PDF cups-pdf wrote for the job; empty when there is none.
QString FindOutput(const QString& strDir, int nJobId)
{
    const QStringList arrFiles = QDir(strDir).entryList(QDir::Files);
    const QString strTail = QStringLiteral("-job_%1.pdf").arg(nJobId);
    const QString strHead = QStringLiteral("job_%1-").arg(nJobId);
    for (const QString& strFile : arrFiles)
        if (strFile.endsWith(strTail) || strFile.startsWith(strHead))
            return QDir(strDir).filePath(strFile);
    return QString();
}

// Forwards to the real back end and runs a hook before a given page end, to change the
// print system while a job is open.
class CHookedBackend : public CPrintBackend
{
public:
    CHookedBackend(CCupsPrintBackend& inner, int nHookAtEndPage, std::function<void(int nJobId)> fnHook)
        : m_inner(inner), m_nHookAt(nHookAtEndPage), m_fnHook(std::move(fnHook))
    {
    }
    int CountPrinters() override { return m_inner.CountPrinters(); }
    bool RunPrintDialog(bool* pbHasDevice) override { return m_inner.RunPrintDialog(pbHasDevice); }
    bool CanTransferBitmaps() override { return m_inner.CanTransferBitmaps(); }
    CDrawSurface* GetSurface() override { return m_inner.GetSurface(); }
    void ReleaseDevice() override { m_inner.ReleaseDevice(); }
    int StartDoc(const QString& strDocName) override { return m_nJobId = m_inner.StartDoc(strDocName); }
    void StartPage() override
    {
        ++m_nStartedPages;
        m_inner.StartPage();
    }
    int EndPage() override
    {
        if (++m_nEndPages == m_nHookAt)
            m_fnHook(m_nJobId);
        return m_inner.EndPage();
    }
    bool EndDoc() override { return m_inner.EndDoc(); }
    void AbortDoc() override
    {
        m_bAborted = true;
        m_inner.AbortDoc();
    }

    int m_nStartedPages = 0;
    bool m_bAborted = false;

private:
    CCupsPrintBackend& m_inner;
    int m_nHookAt;
    std::function<void(int)> m_fnHook;
    int m_nJobId = 0;
    int m_nEndPages = 0;
};

class PrintEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KARVELLO_REQUIRE_TEST_SERVER(SchedulerEnv(), "CUPS test scheduler", "KARVELLO_REQUIRE_CUPS");
        const QByteArray server = Env("CUPS_SERVER").toUtf8();
        qputenv("CUPS_SERVER", server);
        cupsSetServer(server.constData());
        ASSERT_TRUE(m_dir.isValid());
        InstallReportFontSubstitutions();
        m_state.CreateReportFonts();
    }

    // A diagnosis file of nDtcs fault codes, loaded into the state as the command would.
    void LoadReport(const QString& strName, int nDtcs)
    {
        ASSERT_TRUE(WriteAndLoadReport(&m_state, m_dir.filePath(strName), nDtcs));
    }

    // Fault codes that make a report of nPages pages on the queue's paper.
    int DtcsForPages(const QString& strQueue, int nPages)
    {
        CCupsPrintBackend backend(strQueue);
        bool bHasDevice = false;
        if (!backend.RunPrintDialog(&bHasDevice) || !bHasDevice || !backend.GetSurface())
            return -1;
        for (int n = 1; n < 1000; n += 1)
        {
            CReportState state;
            state.CreateReportFonts();
            state.m_pDiagDoc = std::make_unique<CXmlDocDtc>();
            state.m_pDiagDoc->LoadData(MakeDiagnosisXml(1, n));
            SPrintInfo info;
            state.BeginReportPrinting(backend.GetSurface(), &info);
            if (info.nMaxPage == nPages)
                return n;
            if (info.nMaxPage > nPages)
                return -1;
        }
        return -1;
    }

    QTemporaryDir m_dir;
    CReportState m_state;
    CRecordingMessageSink m_messages;
};

TEST_F(PrintEndToEndTest, ReportsOfOneAndThreePagesComeOutWhole)
{
    const QString strQueue = Env("PDF_QUEUE");
    for (const int nPages : {1, 3})
    {
        SCOPED_TRACE(nPages);
        const int nDtcs = nPages == 1 ? 1 : DtcsForPages(strQueue, nPages);
        ASSERT_GT(nDtcs, 0);
        const QString strName = QStringLiteral("report.%1-pages.xml").arg(nPages);
        LoadReport(strName, nDtcs);
        CCupsPrintBackend backend(strQueue);
        PrintReport(m_state.MakeJob(), backend, m_messages);
        ASSERT_TRUE(m_messages.m_arrMessages.isEmpty()) << backend.LastError().toStdString();
        const int nJobId = backend.LastJobId();
        ASSERT_GT(nJobId, 0);

        // The scheduler's record carries the document name.
        const SJobRecord record = WaitForJobEnd(nJobId, Env("LOG"));
        EXPECT_EQ(record.nState, IPP_JSTATE_COMPLETED);
        EXPECT_EQ(record.strName.toStdString(),
                  QStringLiteral("診断レポート report.%1-pages").arg(nPages).toStdString());

        // What the printer made: the pages, on A4.
        const QString strOutput = FindOutput(Env("OUT"), nJobId);
        ASSERT_FALSE(strOutput.isEmpty()) << "no cups-pdf output for job " << nJobId;
        const QString strInfo = PdfInfo(strOutput);
        EXPECT_EQ(PdfPages(strOutput), nPages) << strInfo.toStdString();
        EXPECT_TRUE(strInfo.contains(QStringLiteral("595 x 842 pts (A4)"))) << strInfo.toStdString();

        // The text, read from the document as it was submitted (cups-pdf turns fonts into
        // glyph drawings that carry no text).
        const QString strSubmitted =
            Env("SPOOL") + QStringLiteral("/d%1-001").arg(nJobId, 5, 10, QLatin1Char('0'));
        const QString strText = PdfText(strSubmitted, false);
        EXPECT_TRUE(strText.contains(LoadString(StringId::ReportTitle)));
        for (int nPage = 1; nPage <= nPages; ++nPage)
            EXPECT_TRUE(strText.contains(QStringLiteral("%1 / %2").arg(nPage).arg(nPages))) << nPage;
        EXPECT_TRUE(strText.contains(QStringLiteral("P0001")));
        EXPECT_TRUE(strText.contains(QStringLiteral("P%1").arg(nDtcs, 4, 10, QLatin1Char('0'))));
        m_messages.m_arrMessages.clear();
    }
}

TEST_F(PrintEndToEndTest, RawQueueIsRefusedAndNothingIsQueued)
{
    LoadReport(QStringLiteral("raw.xml"), 1);
    CCupsPrintBackend backend(Env("RAW_QUEUE"));
    PrintReport(m_state.MakeJob(), backend, m_messages);
    EXPECT_EQ(m_messages.m_arrMessages, QList<int>{StringId::MsgSelectOtherPrinter});
    EXPECT_EQ(backend.LastJobId(), 0);
}

TEST_F(PrintEndToEndTest, QueueRejectingJobsEndsInTheFailureMessage)
{
    LoadReport(QStringLiteral("reject.xml"), 1);
    CCupsPrintBackend backend(Env("REJECT_QUEUE"));
    PrintReport(m_state.MakeJob(), backend, m_messages);
    EXPECT_EQ(m_messages.m_arrMessages, QList<int>{StringId::MsgPrintFailed});
    EXPECT_EQ(backend.LastJobId(), 0);
    EXPECT_TRUE(backend.LastError().contains(QStringLiteral("not accepting")))
        << backend.LastError().toStdString();
}

// Requests to cancel a job that the scheduler has logged so far.
int CountCancelRequests()
{
    QFile log(Env("LOG") + QStringLiteral("/access_log"));
    if (!log.open(QIODevice::ReadOnly))
        return 0;
    return static_cast<int>(log.readAll().count(" Cancel-Job "));
}

// A small job that the printer finished before the job's state was asked for the last
// time has printed: no failure, and no request to cancel it.
TEST_F(PrintEndToEndTest, JobFinishedBeforeTheLastPollHasPrinted)
{
    ASSERT_FALSE(Env("LOG").isEmpty());
    LoadReport(QStringLiteral("quick.xml"), 1);
    CCupsPrintBackend backend(Env("PDF_QUEUE"));
    int nStateAtPoll = 0;
    backend.SetBeforeLastPoll([&](int nJobId) { nStateAtPoll = WaitForJobEnd(nJobId, Env("LOG")).nState; });
    const int nCancelsBefore = CountCancelRequests();
    PrintReport(m_state.MakeJob(), backend, m_messages);

    ASSERT_EQ(nStateAtPoll, IPP_JSTATE_COMPLETED);
    EXPECT_TRUE(m_messages.m_arrMessages.isEmpty()) << backend.LastError().toStdString();
    EXPECT_TRUE(backend.LastError().isEmpty()) << backend.LastError().toStdString();
    const int nJobId = backend.LastJobId();
    ASSERT_GT(nJobId, 0);
    EXPECT_EQ(GetJob(nJobId).nState, IPP_JSTATE_COMPLETED);
    const QString strOutput = FindOutput(Env("OUT"), nJobId);
    ASSERT_FALSE(strOutput.isEmpty());
    EXPECT_EQ(PdfPages(strOutput), 1);
    EXPECT_EQ(CountCancelRequests(), nCancelsBefore);
}

// The print system loses the job between two pages: the job must not pass for printed.
struct SMidwayCase
{
    const char* pszName;
    bool bRemoveQueue; // else the job is cancelled from outside, as a user would in the queue
};

void PrintTo(const SMidwayCase& c, std::ostream* pOut)
{
    *pOut << c.pszName;
}

class PrintEndToEndMidwayTest : public PrintEndToEndTest, public ::testing::WithParamInterface<SMidwayCase>
{
};

TEST_P(PrintEndToEndMidwayTest, JobLostAfterPageOneFailsAtThatPage)
{
    const SMidwayCase& c = GetParam();
    // A queue of the test's own, so that removing it leaves the others alone.
    const QString strQueue = c.bRemoveQueue ? Env("GONE_QUEUE") : Env("PDF_QUEUE");
    if (c.bRemoveQueue)
    {
        const SProcessResult added =
            RunProcess(QStringLiteral("lpadmin"),
                       {QStringLiteral("-p"), strQueue, QStringLiteral("-E"), QStringLiteral("-v"),
                        QStringLiteral("cups-pdf:/") + strQueue, QStringLiteral("-P"), Env("PPD")});
        ASSERT_EQ(added.nExit, 0) << added.strErr.toStdString();
    }
    const int nDtcs = DtcsForPages(strQueue, 3);
    ASSERT_GT(nDtcs, 0);
    LoadReport(QStringLiteral("midway.xml"), nDtcs);

    CCupsPrintBackend inner(strQueue);
    int nLostJob = 0;
    CHookedBackend backend(
        inner, 1,
        [&](int nJobId)
        {
            nLostJob = nJobId;
            if (c.bRemoveQueue)
            {
                const SProcessResult removed =
                    RunProcess(QStringLiteral("lpadmin"), {QStringLiteral("-x"), strQueue});
                EXPECT_EQ(removed.nExit, 0) << removed.strErr.toStdString();
            }
            else
            {
                SHttp http;
                EXPECT_EQ(cupsCancelJob2(http.pHttp, strQueue.toUtf8().constData(), nJobId, 0), IPP_STATUS_OK)
                    << cupsLastErrorString();
            }
        });
    PrintReport(m_state.MakeJob(), backend, m_messages);

    EXPECT_EQ(m_messages.m_arrMessages, QList<int>{StringId::MsgPrintFailed})
        << inner.LastError().toStdString();
    EXPECT_EQ(backend.m_nStartedPages, 1);
    EXPECT_TRUE(backend.m_bAborted);
    ASSERT_GT(nLostJob, 0);
    const SJobRecord record = WaitForJobEnd(nLostJob, Env("LOG"));
    EXPECT_NE(record.nState, IPP_JSTATE_COMPLETED);
    EXPECT_TRUE(FindOutput(Env(c.bRemoveQueue ? "OUT_GONE" : "OUT"), nLostJob).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cases, PrintEndToEndMidwayTest,
                         ::testing::Values(SMidwayCase{"QueueRemoved", true},
                                           SMidwayCase{"JobCancelled", false}));

// A scheduler that stops answering in the middle of a job: the job fails within its
// timeout instead of waiting for ever.
TEST_F(PrintEndToEndTest, FrozenSchedulerFailsTheJobWithinItsTimeout)
{
    QFile pidFile(QStringLiteral(KARVELLO_CUPS_DIR "/cupsd.pid"));
    ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
    const pid_t nPid = static_cast<pid_t>(pidFile.readAll().trimmed().toLongLong());
    ASSERT_GT(nPid, 0);
    // Whatever happens below, the scheduler runs again for the tests that follow.
    struct SResume
    {
        pid_t nPid;
        ~SResume() { ::kill(nPid, SIGCONT); }
    } resume{nPid};

    const int nDtcs = DtcsForPages(Env("PDF_QUEUE"), 3);
    ASSERT_GT(nDtcs, 0);
    LoadReport(QStringLiteral("frozen.xml"), nDtcs);
    CCupsPrintBackend inner(Env("PDF_QUEUE"));
    inner.SetTimeout(2);
    int nFrozenJob = 0;
    CHookedBackend backend(inner, 1,
                           [&](int nJobId)
                           {
                               nFrozenJob = nJobId;
                               ASSERT_EQ(::kill(nPid, SIGSTOP), 0);
                           });
    QElapsedTimer timer;
    timer.start();
    PrintReport(m_state.MakeJob(), backend, m_messages);
    const qint64 nMs = timer.elapsed();
    ::kill(nPid, SIGCONT);

    EXPECT_EQ(m_messages.m_arrMessages, QList<int>{StringId::MsgPrintFailed})
        << inner.LastError().toStdString();
    EXPECT_EQ(backend.m_nStartedPages, 1);
    EXPECT_LT(nMs, 30000) << inner.LastError().toStdString();
    // Once it answers again, the unfinished job does not print.
    ASSERT_GT(nFrozenJob, 0);
    const SJobRecord record = WaitForJobEnd(nFrozenJob, Env("LOG"));
    EXPECT_NE(record.nState, IPP_JSTATE_COMPLETED);
}

// Confirms each print dialog as it shows, as a user pressing Print would.
class CDialogConfirmer : public QObject
{
public:
    CDialogConfirmer() { QCoreApplication::instance()->installEventFilter(this); }
    ~CDialogConfirmer() override { QCoreApplication::instance()->removeEventFilter(this); }
    int m_nShown = 0;

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override
    {
        if (pEvent->type() == QEvent::Show)
        {
            if (auto* pDialog = qobject_cast<QPrintDialog*>(pWatched))
            {
                ++m_nShown;
                // Once the dialog's own event loop runs.
                QMetaObject::invokeMethod(pDialog, &QDialog::accept, Qt::QueuedConnection);
            }
        }
        return false;
    }
};

// Through Qt's print dialog on the application's printer settings: the queue, copies and
// orientation chosen there reach the job, and the refused raw queue is shown again.
TEST_F(PrintEndToEndTest, DialogSettingsReachTheJob)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    printer.setPrinterName(Env("RAW_QUEUE"));
    CCupsPrintBackend backend(std::make_unique<CDialogPrinterChooser>(&printer, nullptr));
    LoadReport(QStringLiteral("dialog.xml"), 1);
    CDialogConfirmer confirmer;

    // The raw queue is refused; the dialog opens on it again and is confirmed again.
    int nRuns = 0;
    bool bHasDevice = false;
    ASSERT_TRUE(backend.RunPrintDialog(&bHasDevice));
    ++nRuns;
    EXPECT_TRUE(bHasDevice);
    EXPECT_EQ(printer.printerName(), Env("RAW_QUEUE"));
    EXPECT_FALSE(backend.CanTransferBitmaps());
    backend.ReleaseDevice();

    // With print-to-file off the dialog offers no file output: settings left on one come
    // back on a queue.
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(m_dir.filePath(QStringLiteral("out.pdf")));
    ASSERT_TRUE(backend.RunPrintDialog(&bHasDevice));
    ++nRuns;
    EXPECT_TRUE(bHasDevice);
    EXPECT_EQ(printer.outputFormat(), QPrinter::NativeFormat);
    backend.ReleaseDevice();

    // Now the PDF queue, landscape, two copies, as chosen in the dialog.
    printer.setPrinterName(Env("PDF_QUEUE"));
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setCopyCount(2);
    PrintReport(m_state.MakeJob(), backend, m_messages);
    EXPECT_EQ(confirmer.m_nShown, nRuns + 1);
    ASSERT_TRUE(m_messages.m_arrMessages.isEmpty()) << backend.LastError().toStdString();
    const int nJobId = backend.LastJobId();
    ASSERT_GT(nJobId, 0);
    EXPECT_EQ(WaitForJobEnd(nJobId, Env("LOG")).nState, IPP_JSTATE_COMPLETED);
    EXPECT_EQ(GetJob(nJobId).nCopies, 2);
    const QString strSubmitted =
        Env("SPOOL") + QStringLiteral("/d%1-001").arg(nJobId, 5, 10, QLatin1Char('0'));
    const QString strInfo = PdfInfo(strSubmitted);
    EXPECT_TRUE(strInfo.contains(QStringLiteral("842 x 595 pts"))) << strInfo.toStdString();
    const QString strOutput = FindOutput(Env("OUT"), nJobId);
    ASSERT_FALSE(strOutput.isEmpty());
    // Two copies of the one-page report: the printer made them, the job drew it once.
    EXPECT_EQ(PdfPages(strOutput), 2);
}

struct SCaps
{
    int nPhysicalWidth, nPhysicalHeight, nOffsetX, nOffsetY, nHorzRes, nVertRes;
    friend bool operator==(const SCaps&, const SCaps&) = default;
};

void PrintTo(const SCaps& c, std::ostream* pOut)
{
    *pOut << "sheet " << c.nPhysicalWidth << "x" << c.nPhysicalHeight << " offset " << c.nOffsetX << ","
          << c.nOffsetY << " printable " << c.nHorzRes << "x" << c.nVertRes;
}

SCaps ReadCaps(CDrawSurface* pDC)
{
    return {pDC->GetDeviceCaps(EDeviceCap::PhysicalWidth),   pDC->GetDeviceCaps(EDeviceCap::PhysicalHeight),
            pDC->GetDeviceCaps(EDeviceCap::PhysicalOffsetX), pDC->GetDeviceCaps(EDeviceCap::PhysicalOffsetY),
            pDC->GetDeviceCaps(EDeviceCap::HorzRes),         pDC->GetDeviceCaps(EDeviceCap::VertRes)};
}

// The sheet and its unprintable strips come from the queue's paper, at 600 dpi, and turn
// with the page: a queue whose A4 (595 x 842 pt, as its PPD gives it in whole points)
// cannot be printed 10 pt left and right, 30 pt at the top and 20 pt at the bottom.
TEST_F(PrintEndToEndTest, DeviceMetricsComeFromTheQueuesPaper)
{
    CCupsPrintBackend fixed(Env("MARGINS_QUEUE"));
    bool bHasDevice = false;
    ASSERT_TRUE(fixed.RunPrintDialog(&bHasDevice));
    ASSERT_TRUE(bHasDevice && fixed.GetSurface()) << fixed.LastError().toStdString();
    EXPECT_EQ(fixed.GetSurface()->GetDeviceCaps(EDeviceCap::LogPixelsX), 600);
    EXPECT_EQ(ReadCaps(fixed.GetSurface()), (SCaps{4958, 7017, 83, 250, 4958 - 83 - 83, 7017 - 250 - 167}));

    QPrinter printer(QPrinter::HighResolution);
    printer.setPrinterName(Env("MARGINS_QUEUE"));
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF()));
    CCupsPrintBackend dialog(std::make_unique<CDialogPrinterChooser>(&printer, nullptr));
    CDialogConfirmer confirmer;
    ASSERT_TRUE(dialog.RunPrintDialog(&bHasDevice));
    ASSERT_TRUE(bHasDevice && dialog.GetSurface()) << dialog.LastError().toStdString();
    // The page's top lies along the sheet's left edge, its left along the sheet's bottom.
    EXPECT_EQ(ReadCaps(dialog.GetSurface()), (SCaps{7017, 4958, 167, 83, 7017 - 167 - 250, 4958 - 83 - 83}));
}

// The preview asks for the metrics a job would get on the settings' printer, paper and
// orientation, without a dialog; a queue that cannot take the report proposes nothing.
TEST_F(PrintEndToEndTest, ProposedDeviceIsWhatTheJobGets)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPrinterName(Env("MARGINS_QUEUE"));
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF()));
    CCupsPrintBackend backend(std::make_unique<CDialogPrinterChooser>(&printer, nullptr));
    QString strPrinter;
    SDeviceCaps caps;
    ASSERT_TRUE(backend.QueryProposedDevice(&strPrinter, &caps)) << backend.LastError().toStdString();
    EXPECT_EQ(strPrinter, Env("MARGINS_QUEUE"));
    EXPECT_EQ((SCaps{caps.nPhysicalWidth, caps.nPhysicalHeight, caps.nPhysicalOffsetX, caps.nPhysicalOffsetY,
                     caps.nHorzRes, caps.nVertRes}),
              (SCaps{7017, 4958, 167, 83, 7017 - 167 - 250, 4958 - 83 - 83}));
    EXPECT_EQ(backend.GetSurface(), nullptr); // nothing held

    printer.setPrinterName(Env("RAW_QUEUE"));
    EXPECT_FALSE(backend.QueryProposedDevice(&strPrinter, &caps));
}

// The command-line tool prints the same report without a dialog.
class PrintToolTest : public PrintEndToEndTest
{
protected:
    static SProcessResult RunPrint(const QStringList& arrArgs)
    {
        return RunTool(QStringList{QStringLiteral("print")} + arrArgs);
    }
    // The tool succeeded and its request ("QUEUE-ID", as lp names a request) ended complete
    // on the PDF queue under the job name; *pnPages gets the pages of the PDF it wrote.
    static void ExpectPrintedOnPdfQueue(const SProcessResult& result, const std::string& strJobName,
                                        int* pnPages)
    {
        ASSERT_EQ(result.nExit, 0) << result.strErr.toStdString();
        const QString strRequest = result.strOut.trimmed();
        ASSERT_TRUE(strRequest.startsWith(Env("PDF_QUEUE") + u'-')) << strRequest.toStdString();
        const int nJobId = strRequest.section(u'-', -1).toInt();
        const SJobRecord record = WaitForJobEnd(nJobId, Env("LOG"));
        EXPECT_EQ(record.nState, IPP_JSTATE_COMPLETED);
        EXPECT_EQ(record.strName.toStdString(), strJobName);
        const QString strOutput = FindOutput(Env("OUT"), nJobId);
        ASSERT_FALSE(strOutput.isEmpty());
        *pnPages = PdfPages(strOutput);
    }
};

TEST_F(PrintToolTest, PrintsTheSampleOnTheDefaultAndOnANamedQueue)
{
    for (const bool bNamed : {false, true})
    {
        SCOPED_TRACE(bNamed);
        QStringList arrArgs{Example("sample-diagnosis.xml"), QStringLiteral("--vehicle"),
                            Example("sample-vehicle.vix"), QStringLiteral("--company"),
                            Example("CompanyInfo.cix")};
        if (bNamed)
            arrArgs << QStringLiteral("--printer") << Env("PDF_QUEUE");
        int nPages = 0;
        ASSERT_NO_FATAL_FAILURE(
            ExpectPrintedOnPdfQueue(RunPrint(arrArgs), "診断レポート sample-diagnosis", &nPages));
        EXPECT_GE(nPages, 1);
    }
}

// A history record that can be kept nowhere is said, and the print still counts as done:
// a script must not print it again.
TEST_F(PrintToolTest, LostHistoryRecordIsSaidAndThePrintStands)
{
    QTemporaryDir dir;
    const QString strBlocked = dir.filePath(QStringLiteral("blocked"));
    WriteFile(strBlocked, "a file, not a folder");
    SProcessPlace place;
    place.env.insert(QStringLiteral("XDG_DATA_HOME"), strBlocked);
    place.env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    place.env.remove(QStringLiteral("KARVELLO_HISTORY"));
    const SProcessResult result = RunTool({QStringLiteral("print"), Example("sample-diagnosis.xml"),
                                           QStringLiteral("--printer"), Env("PDF_QUEUE")},
                                          place);
    int nPages = 0;
    ASSERT_NO_FATAL_FAILURE(ExpectPrintedOnPdfQueue(result, "診断レポート sample-diagnosis", &nPages));
    EXPECT_TRUE(result.strErr.contains(QStringLiteral("print: ") + LoadString(StringId::MsgHistoryNotKept)))
        << result.strErr.toStdString();
}

TEST_F(PrintToolTest, CompareSendsTheComparisonToTheQueue)
{
    const SProcessResult result =
        RunTool({QStringLiteral("compare"), Example("compare-before.xml"), Example("compare-after.xml"),
                 QStringLiteral("--print"), QStringLiteral("--printer"), Env("PDF_QUEUE")});
    int nPages = 0;
    ASSERT_NO_FATAL_FAILURE(ExpectPrintedOnPdfQueue(result, "診断レポート compare-after", &nPages));
    // The queue's PDF keeps no text to read back; the one page of the comparison arrived.
    EXPECT_EQ(nPages, 1);
}

TEST_F(PrintToolTest, RefusalsAreClearAndFail)
{
    const struct
    {
        const char* pszQueue;
        QString strExpected;
    } kCases[] = {
        {"no-such-queue", QStringLiteral("no printer queue named 'no-such-queue'")},
        {"RAW_QUEUE", LoadString(StringId::MsgSelectOtherPrinter)},
        {"REJECT_QUEUE", LoadString(StringId::MsgPrintFailed)},
    };
    for (const auto& c : kCases)
    {
        const QString strQueue =
            Env(c.pszQueue).isEmpty() ? QString::fromLatin1(c.pszQueue) : Env(c.pszQueue);
        const SProcessResult result =
            RunPrint({Example("sample-diagnosis.xml"), QStringLiteral("--printer"), strQueue});
        EXPECT_EQ(result.nExit, 1) << c.pszQueue;
        EXPECT_TRUE(result.strErr.contains(c.strExpected)) << result.strErr.toStdString();
        EXPECT_TRUE(result.strOut.isEmpty()) << result.strOut.toStdString();
    }
}

TEST_F(PrintToolTest, ReportOfTooManyPagesIsNotPrinted)
{
    const QString strDiag = m_dir.filePath(QStringLiteral("long.xml"));
    const QString strCompany = m_dir.filePath(QStringLiteral("tall.cix"));
    for (const auto& [strPath, data] :
         {std::pair{strDiag, MakeManyCodesXml(65535)}, std::pair{strCompany, MakePageFillingCompanyXml()}})
    {
        QFile file(strPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    }
    const QStringList arrBefore = QDir(Env("OUT")).entryList(QDir::Files);
    const QList<int> arrJobsBefore = JobIdsOf(Env("PDF_QUEUE"));
    const SProcessResult result = RunPrint(
        {strDiag, QStringLiteral("--company"), strCompany, QStringLiteral("--printer"), Env("PDF_QUEUE")});
    EXPECT_EQ(result.nExit, 1);
    EXPECT_TRUE(result.strErr.contains(LoadString(StringId::MsgTooManyPages))) << result.strErr.toStdString();
    EXPECT_TRUE(result.strOut.isEmpty()) << result.strOut.toStdString();
    // Whatever the queue holds of it was cancelled before a page: once the scheduler has
    // ended it, cups-pdf has written nothing.
    for (const int nJobId : JobIdsOf(Env("PDF_QUEUE")))
    {
        if (arrJobsBefore.contains(nJobId))
            continue;
        const int nState = WaitForJobEnd(nJobId, Env("LOG")).nState;
        EXPECT_TRUE(nState == IPP_JSTATE_CANCELED || nState == IPP_JSTATE_ABORTED)
            << "job " << nJobId << " in state " << nState;
    }
    EXPECT_EQ(QDir(Env("OUT")).entryList(QDir::Files), arrBefore);
}

TEST_F(PrintToolTest, MissingDiagnosisFileGivesItsMessage)
{
    const SProcessResult result = RunPrint({m_dir.filePath(QStringLiteral("missing.xml"))});
    EXPECT_EQ(result.nExit, 1);
    EXPECT_TRUE(result.strErr.contains(LoadString(StringId::MsgDiagOpenFailed)))
        << result.strErr.toStdString();
}
// Needs no scheduler.
TEST(PrintToolHelpTest, HelpNamesTheOptions)
{
    const SProcessResult result = RunTool({QStringLiteral("print"), QStringLiteral("--help")});
    EXPECT_EQ(result.nExit, 0);
    for (const char* pszOption : {"--printer", "--vehicle", "--company", "--screen-dpi"})
        EXPECT_TRUE(result.strOut.contains(QString::fromLatin1(pszOption))) << pszOption;
}
} // namespace

// Fonts and the print dialog need the application object; without a display it paints
// offscreen.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
