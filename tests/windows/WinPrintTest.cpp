// The print job through the Windows spooler, under Wine: Wine's spooler hands the jobs to
// the test CUPS that scripts/cups-test-server.sh starts (CTest's fixture), whose cups-pdf
// queue writes what arrived as a PDF. Failures the spooler or a deleted job would give are
// made through the back end's spooler seam, around the real calls.
#include "PrintJob.h"
#include "PrintTestSupport.h"
#include "PrinterChooser.h"
#include "ReportFonts.h"
#include "ReportState.h"
#include "StringTable.h"
#include "WinPrintBackend.h"
#include "WinSpooler.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QPrinter>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include "GuiApplication.h"
#include "RecordingMessageSink.h"
#include "TestServerEnv.h"

#include <functional>
#include <optional>

namespace
{
// The device capability indices of <wingdi.h>, whose header the report's MulDiv would meet.
enum : int
{
    HORZRES = 8,
    VERTRES = 10,
    RASTERCAPS = 38,
    LOGPIXELSX = 88,
    LOGPIXELSY = 90,
    PHYSICALWIDTH = 110,
    PHYSICALHEIGHT = 111,
    PHYSICALOFFSETX = 112,
    PHYSICALOFFSETY = 113,
    RC_STRETCHBLT = 0x800,
};

// A folder of the Linux side, as this program sees it.
QString LinuxPath(const QString& strPath)
{
    return QStringLiteral("Z:") + strPath;
}

QSet<QString> PdfsIn(const QString& strDir)
{
    const QStringList arr = QDir(strDir).entryList({QStringLiteral("*.pdf")}, QDir::Files);
    return QSet<QString>(arr.begin(), arr.end());
}

// The PDF that appears in strDir besides those of before; empty after nSeconds.
QString WaitForNewPdf(const QString& strDir, const QSet<QString>& before, int nSeconds)
{
    QDeadlineTimer deadline(nSeconds * 1000);
    for (;;)
    {
        for (const QString& strFile : PdfsIn(strDir))
            if (!before.contains(strFile))
            {
                // cups-pdf writes the file, then leaves it: wait until its end is there.
                const QString strPath = QDir(strDir).filePath(strFile);
                QFile file(strPath);
                if (file.open(QIODevice::ReadOnly) && file.readAll().trimmed().endsWith("%%EOF"))
                    return strPath;
            }
        if (deadline.hasExpired())
            return QString();
        QThread::msleep(200);
    }
}

// How often pszPattern occurs in a PDF that ghostscript wrote (no object streams, so
// every page object can be read as it stands).
int CountInPdf(const QString& strPdf, const char* pszPattern)
{
    QFile file(strPdf);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return static_cast<int>(
        QString::fromLatin1(file.readAll()).count(QRegularExpression(QString::fromLatin1(pszPattern))));
}

int PdfPageCount(const QString& strPdf)
{
    return CountInPdf(strPdf, "/Type\\s*/Page(?![a-zA-Z])");
}

// The real spooler, with hooks that change what a call gives or do something while the
// job is open.
class CHookedSpooler : public CWinSpooler
{
public:
    bool ListPrinters(QStringList* parrNames) override
    {
        return fnList ? fnList(parrNames) : CWinSpooler::ListPrinters(parrNames);
    }
    HDC PrinterDC(QPrinter& printer) override { return bNoDC ? nullptr : CWinSpooler::PrinterDC(printer); }
    int GetDeviceCaps(HDC hDC, int nIndex) override
    {
        const std::optional<int> optValue = fnCaps ? fnCaps(nIndex) : std::nullopt;
        return optValue ? *optValue : CWinSpooler::GetDeviceCaps(hDC, nIndex);
    }
    bool BeginDoc(QPainter& painter, QPrinter& printer) override
    {
        arrCalls << QStringLiteral("BeginDoc");
        return !bRefuseDoc && CWinSpooler::BeginDoc(painter, printer);
    }
    bool NewPage(QPrinter& printer) override
    {
        ++nPages;
        arrCalls << QStringLiteral("NewPage");
        const bool bGood = CWinSpooler::NewPage(printer);
        return nPages != nFailNewPage && bGood;
    }
    void EndDoc(QPainter& painter) override
    {
        arrCalls << QStringLiteral("EndDoc");
        CWinSpooler::EndDoc(painter);
    }
    void AbortDoc(QPainter& painter, HDC hDC) override
    {
        arrCalls << QStringLiteral("AbortDoc");
        CWinSpooler::AbortDoc(painter, hDC);
    }
    int FindJob(const QString& strPrinter, const QString& strDocName) override
    {
        strJobName = strDocName;
        const int nJobId = CWinSpooler::FindJob(strPrinter, strDocName);
        return fnFindJob ? fnFindJob(nJobId) : nJobId;
    }
    EWinJobState JobState(const QString& strPrinter, int nJobId) override
    {
        ++nPolls;
        if (fnPoll)
            fnPoll(strPrinter, nJobId);
        const EWinJobState eReal = CWinSpooler::JobState(strPrinter, nJobId);
        return fnState ? fnState(nPolls, eReal) : eReal;
    }

    std::function<bool(QStringList*)> fnList;
    std::function<std::optional<int>(int nIndex)> fnCaps;
    std::function<int(int nRealJobId)> fnFindJob;
    std::function<void(const QString& strPrinter, int nJobId)> fnPoll;
    std::function<EWinJobState(int nPoll, EWinJobState eReal)> fnState;
    QString strJobName; // the document name the job was opened with
    bool bNoDC = false; // the printer's engine has no device context
    bool bRefuseDoc = false;
    int nFailNewPage = 0; // the call of NewPage that fails, 0 for none
    int nPages = 1;       // pages begun: Qt's engine begins the first with the document
    int nPolls = 0;
    QStringList arrCalls;
};

// Hands over a QPrinter of the test's, as the print dialog on the application's printer
// settings does.
class CPrinterOfChooser : public CPrinterChooser
{
public:
    explicit CPrinterOfChooser(QPrinter* pPrinter) : m_pPrinter(pPrinter) {}
    bool Choose(SPrinterChoice* pChoice) override
    {
        ++m_nShown;
        *pChoice = Current();
        return m_nShown <= m_nConfirm;
    }
    SPrinterChoice Current() const override
    {
        SPrinterChoice choice;
        choice.strPrinter = m_pPrinter->printerName();
        choice.pageSize = m_pPrinter->pageLayout().pageSize();
        choice.eOrientation = m_pPrinter->pageLayout().orientation();
        return choice;
    }
    QPrinter* Printer() const override { return m_pPrinter; }

    int m_nShown = 0;
    int m_nConfirm = 1; // how many times the user confirms before cancelling

private:
    QPrinter* m_pPrinter;
};

// A queue that has the job until poll nPoll, from which on it answers eThen.
std::function<EWinJobState(int, EWinJobState)> QueuedUntil(int nPoll, EWinJobState eThen)
{
    return [nPoll, eThen](int nThisPoll, EWinJobState)
    { return nPoll > 0 && nThisPoll >= nPoll ? eThen : EWinJobState::kQueued; };
}

class WinPrintTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        EnsureGuiApplication();
        InstallReportFontSubstitutions();
    }

    void SetUp() override
    {
        KARVELLO_REQUIRE_TEST_SERVER(SchedulerEnv(), "CUPS test scheduler", "KARVELLO_REQUIRE_CUPS");
        ASSERT_TRUE(m_dir.isValid());
        m_state.CreateReportFonts();
        m_strOut = LinuxPath(Env("OUT"));
        m_before = PdfsIn(m_strOut);
    }

    // A diagnosis file of nDtcs fault codes, loaded as the print command would.
    void LoadReport(int nDtcs)
    {
        ASSERT_TRUE(WriteAndLoadReport(&m_state, m_dir.filePath(QStringLiteral("wine.report.xml")), nDtcs));
    }

    // The sample as the examples hold it.
    void LoadSample()
    {
        m_state.m_strDiagFile = QStringLiteral(KARVELLO_EXAMPLES_DIR "/sample-diagnosis.xml");
        m_state.m_pDiagDoc = std::make_unique<CXmlDocDtc>(m_state.m_strDiagFile);
        ASSERT_TRUE(m_state.m_pDiagDoc->Load());
        m_state.m_docCompanyInfo.m_strFilePath = QStringLiteral(KARVELLO_EXAMPLES_DIR "/CompanyInfo.cix");
        ASSERT_TRUE(m_state.m_docCompanyInfo.Load());
    }

    // Prints on the test CUPS's PDF queue through the spooler; the spooler's hooks are set
    // by fnSetUp before.
    void Print(CWinPrintBackend& backend, const std::function<void(CHookedSpooler&)>& fnSetUp = {})
    {
        auto pSpooler = std::make_unique<CHookedSpooler>();
        m_pSpooler = pSpooler.get();
        if (fnSetUp)
            fnSetUp(*pSpooler);
        backend.SetSpooler(std::move(pSpooler));
        PrintReport(m_state.MakeJob(), backend, m_messages, &m_state);
    }

    // Fewest fault codes that make a report of nPages pages on the PDF queue.
    int DtcsForPages(int nPages)
    {
        for (int nDtcs = 10;; nDtcs += 10)
        {
            LoadReport(nDtcs);
            CWinPrintBackend backend(Env("PDF_QUEUE"));
            bool bHasDevice = false;
            if (!backend.RunPrintDialog(&bHasDevice) || !backend.GetSurface())
                return -1;
            SPrintInfo info;
            m_state.BeginReportPrinting(backend.GetSurface(), &info);
            if (info.nMaxPage >= nPages)
                return nDtcs;
        }
    }

    QTemporaryDir m_dir;
    CReportState m_state;
    CRecordingMessageSink m_messages;
    CHookedSpooler* m_pSpooler = nullptr;
    QString m_strOut;
    QSet<QString> m_before;
};

TEST_F(WinPrintTest, TheSampleReachesTheQueueWithEveryPageUnderItsDocumentName)
{
    LoadSample();
    CWinPrintBackend backend(Env("PDF_QUEUE"));
    Print(backend);
    EXPECT_TRUE(m_messages.m_arrMessages.isEmpty()) << backend.LastError().toStdString();
    EXPECT_GT(backend.LastJobId(), 0);
    EXPECT_EQ(m_pSpooler->arrCalls.first(), QStringLiteral("BeginDoc"));
    EXPECT_EQ(m_pSpooler->arrCalls.last(), QStringLiteral("EndDoc"));

    const QString strPdf = WaitForNewPdf(m_strOut, m_before, 60);
    ASSERT_FALSE(strPdf.isEmpty()) << "nothing arrived in " << m_strOut.toStdString();
    // Every page the job drew arrived, on A4 portrait (595 x 842 points), under the
    // document's name.
    EXPECT_GE(m_pSpooler->nPages, 3);
    EXPECT_EQ(PdfPageCount(strPdf), m_pSpooler->nPages);
    EXPECT_EQ(CountInPdf(strPdf, "/MediaBox\\s*\\[0 0 595 842\\]"), m_pSpooler->nPages);
    EXPECT_EQ(m_pSpooler->strJobName.toStdString(), "診断レポート sample-diagnosis");
}

TEST_F(WinPrintTest, CountsThePrintersTheSpoolerListsAndEndsSilentlyWithoutPrinterOrDevice)
{
    CWinPrintBackend backend(Env("PDF_QUEUE"));
    // The test CUPS's queues, as Wine's spooler lists them.
    QStringList arrNames;
    ASSERT_TRUE(CWinSpooler().ListPrinters(&arrNames));
    for (const char* pszQueue : {"PDF_QUEUE", "RAW_QUEUE", "REJECT_QUEUE", "MARGINS_QUEUE"})
        EXPECT_TRUE(arrNames.contains(Env(pszQueue)))
            << pszQueue << ": " << arrNames.join(u' ').toStdString();
    EXPECT_EQ(backend.CountPrinters(), arrNames.size());
    QString strError;
    EXPECT_EQ(CWinPrintBackend::ResolveQueue(Env("PDF_QUEUE"), &strError), Env("PDF_QUEUE"));
    EXPECT_TRUE(CWinPrintBackend::ResolveQueue(QStringLiteral("karvello-none"), &strError).isEmpty());
    EXPECT_EQ(strError, QStringLiteral("no printer queue named 'karvello-none'"));

    // A printer the dialog confirmed without a device context: the job ends, silently.
    LoadReport(1);
    CWinPrintBackend noDevice(Env("PDF_QUEUE"));
    Print(noDevice, [](CHookedSpooler& spooler) { spooler.bNoDC = true; });
    EXPECT_TRUE(m_messages.m_arrMessages.isEmpty());
    EXPECT_TRUE(m_pSpooler->arrCalls.isEmpty());

    // No printer, or a listing that fails: the job ends before the dialog, silently.
    for (const bool bListed : {true, false})
    {
        LoadReport(1);
        QPrinter printer(QPrinter::HighResolution);
        printer.setPrinterName(Env("PDF_QUEUE"));
        auto pOwned = std::make_unique<CPrinterOfChooser>(&printer);
        CPrinterOfChooser* pChooser = pOwned.get();
        CWinPrintBackend dialog(std::move(pOwned));
        Print(dialog,
              [bListed](CHookedSpooler& spooler)
              {
                  spooler.fnList = [bListed](QStringList* parrNames)
                  {
                      parrNames->clear();
                      return bListed;
                  };
              });
        EXPECT_EQ(dialog.CountPrinters(), 0);
        EXPECT_EQ(pChooser->m_nShown, 0);
        EXPECT_TRUE(m_messages.m_arrMessages.isEmpty());
        EXPECT_TRUE(m_pSpooler->arrCalls.isEmpty());
    }
    EXPECT_EQ(WaitForNewPdf(m_strOut, m_before, 2), QString());
}

// A job the spooler refuses, a page it does not take, and a job cancelled or deleted from
// the queue while it prints: each ends with the failure message, the document discarded.
TEST_F(WinPrintTest, AJobRefusedOrDeletedFromTheQueueEndsWithTheFailureMessage)
{
    const int nDtcs = DtcsForPages(3);
    ASSERT_GT(nDtcs, 0);
    struct SCase
    {
        const char* pszName;
        std::function<void(CHookedSpooler&)> fnSetUp;
        QStringList arrCalls;
    };
    const QStringList arrAbortOnPage2{QStringLiteral("BeginDoc"), QStringLiteral("NewPage"),
                                      QStringLiteral("AbortDoc")};
    const SCase arrCases[] = {
        {"the spooler refuses the document",
         [](CHookedSpooler& s) { s.bRefuseDoc = true; },
         {QStringLiteral("BeginDoc")}},
        {"page 1 is not taken", [](CHookedSpooler& s) { s.nFailNewPage = 2; }, arrAbortOnPage2},
        {"deleted from the queue on page 2",
         [](CHookedSpooler& s) { s.fnState = QueuedUntil(2, EWinJobState::kGone); }, arrAbortOnPage2},
        {"marked as deleting on the last page",
         [](CHookedSpooler& s) { s.fnState = QueuedUntil(3, EWinJobState::kDeleted); },
         {QStringLiteral("BeginDoc"), QStringLiteral("NewPage"), QStringLiteral("NewPage"),
          QStringLiteral("AbortDoc")}},
        {"deleted while the document ends",
         // After the document ended a job may have left the queue printed; marked as
         // deleting it did not print.
         [](CHookedSpooler& s) { s.fnState = QueuedUntil(5, EWinJobState::kDeleted); },
         {QStringLiteral("BeginDoc"), QStringLiteral("NewPage"), QStringLiteral("NewPage"),
          QStringLiteral("EndDoc")}},
    };
    for (const SCase& c : arrCases)
    {
        SCOPED_TRACE(c.pszName);
        LoadReport(nDtcs);
        m_messages.m_arrMessages.clear();
        CWinPrintBackend backend(Env("PDF_QUEUE"));
        Print(backend,
              [&c](CHookedSpooler& spooler)
              {
                  c.fnSetUp(spooler);
                  // Under Wine the queue is asked through a job id of the test's when the
                  // spooler cannot list its jobs.
                  spooler.fnFindJob = [](int nRealJobId) { return nRealJobId > 0 ? nRealJobId : 1; };
                  if (!spooler.fnState)
                      spooler.fnState = QueuedUntil(0, EWinJobState::kQueued);
              });
        EXPECT_EQ(m_messages.m_arrMessages, QList<int>{StringId::MsgPrintFailed});
        EXPECT_FALSE(backend.LastError().isEmpty());
        EXPECT_EQ(m_pSpooler->arrCalls, c.arrCalls);
    }
}

// The device capabilities of the chosen printer's context are what the page metrics are
// made of; a printer without bitmap transfer is refused before any job.
TEST_F(WinPrintTest, TheDeviceCapsOfThePrinterMakeThePageMetrics)
{
    LoadReport(1);
    // The worked example: A4 at 600 pixels per inch, offsets 100, printable 4760 x 6816.
    const QHash<int, int> example{{HORZRES, 4760},        {VERTRES, 6816},       {LOGPIXELSX, 600},
                                  {LOGPIXELSY, 600},      {PHYSICALWIDTH, 4960}, {PHYSICALHEIGHT, 7016},
                                  {PHYSICALOFFSETX, 100}, {PHYSICALOFFSETY, 100}};
    m_state.SetDisplayDpi({96, 96});
    CWinPrintBackend backend(Env("PDF_QUEUE"));
    Print(backend,
          [&example](CHookedSpooler& spooler)
          {
              spooler.fnCaps = [&example](int nIndex) -> std::optional<int>
              {
                  if (example.contains(nIndex))
                      return example.value(nIndex);
                  return std::nullopt;
              };
          });
    EXPECT_TRUE(m_messages.m_arrMessages.isEmpty()) << backend.LastError().toStdString();
    EXPECT_EQ(m_state.m_sizeWindowExt, QSize(643, 972));
    EXPECT_EQ(m_state.m_sizeViewportExt, QSize(4016, 6072));
    EXPECT_EQ(m_state.m_ptViewportOrg, QPoint(372, 372));
    EXPECT_EQ(m_state.m_nPrinterDpiX, 600);
    EXPECT_EQ(m_state.m_nOrientation, 1);
    WaitForNewPdf(m_strOut, m_before, 60);

    // The printer's own context, turned to landscape on the settings the dialog keeps: the
    // sheet the metrics see is turned too.
    QPrinter printer(QPrinter::HighResolution);
    printer.setPrinterName(Env("PDF_QUEUE"));
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Landscape);
    CWinPrintBackend dialog(std::make_unique<CPrinterOfChooser>(&printer));
    // The preview lays its pages out on the same sheet, before any dialog.
    QString strProposed;
    SDeviceCaps proposed;
    ASSERT_TRUE(dialog.QueryProposedDevice(&strProposed, &proposed));
    EXPECT_EQ(strProposed, Env("PDF_QUEUE"));
    EXPECT_GT(proposed.nPhysicalWidth, proposed.nPhysicalHeight);
    EXPECT_NEAR(proposed.nPhysicalWidth * 25.4 / proposed.nLogPixelsX, 297, 1);
    m_before = PdfsIn(m_strOut);
    Print(dialog);
    EXPECT_TRUE(m_messages.m_arrMessages.isEmpty()) << dialog.LastError().toStdString();
    EXPECT_EQ(m_state.m_nOrientation, 2);
    EXPECT_GT(m_state.m_sizeWindowExt.width(), m_state.m_sizeWindowExt.height());
    const QString strPdf = WaitForNewPdf(m_strOut, m_before, 60);
    ASSERT_FALSE(strPdf.isEmpty());
    EXPECT_EQ(PdfPageCount(strPdf), 1);

    // No bitmap transfer: message 1003, and the dialog again, on the same settings.
    auto pChooser = std::make_unique<CPrinterOfChooser>(&printer);
    CPrinterOfChooser& chooser = *pChooser;
    chooser.m_nConfirm = 2;
    CWinPrintBackend refused(std::move(pChooser));
    m_messages.m_arrMessages.clear();
    Print(refused,
          [](CHookedSpooler& spooler)
          {
              spooler.fnCaps = [](int nIndex) -> std::optional<int>
              {
                  if (nIndex == RASTERCAPS)
                      return RC_STRETCHBLT;
                  return std::nullopt;
              };
          });
    EXPECT_EQ(m_messages.m_arrMessages,
              (QList<int>{StringId::MsgSelectOtherPrinter, StringId::MsgSelectOtherPrinter}));
    EXPECT_EQ(chooser.m_nShown, 3);
    EXPECT_TRUE(m_pSpooler->arrCalls.isEmpty());
}
} // namespace
