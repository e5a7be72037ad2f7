// The print job over the fake print system: the dialog loop, the page loop and every
// way a job can end.
#include "PrintJob.h"
#include "FakePrintBackend.h"
#include "PrintTestSupport.h"
#include "ReportState.h"
#include "StringTable.h"

#include <gtest/gtest.h>

#include <ostream>

namespace
{
// LoadReport uses the path /data/reports/abc.def.xml, so this name keeps the inner dot and loses
// only the folder and .xml.
const QString kDocName = QStringLiteral("診断レポート abc.def");

// Page count of a report of nDtcs fault codes on the fake printer.
int CountPages(int nDtcs)
{
    CReportState state;
    state.CreateReportFonts();
    state.m_pDiagDoc = std::make_unique<CXmlDocDtc>();
    state.m_pDiagDoc->LoadData(MakeDiagnosisXml(1, nDtcs));
    // The page count comes from the same fake printer the tests print on. The dialog runs before
    // the surface is asked for, and BeginReportPrinting leaves the total in info.nMaxPage.
    CFakePrintBackend backend;
    bool bHasDevice = false;
    backend.RunPrintDialog(&bHasDevice);
    SPrintInfo info;
    state.BeginReportPrinting(backend.GetSurface(), &info);
    return info.nMaxPage;
}

// Fewest fault codes that make a report of nPages pages.
int DtcsForPages(int nPages)
{
    // Tries each count in turn from 1 to 1999, so the first match is the smallest. Every try lays
    // out a whole report, which makes the search costly.
    for (int n = 1; n < 2000; ++n)
        if (CountPages(n) == nPages)
            return n;
    // No count gave exactly nPages pages. The check in LoadReport then fails on -1.
    return -1;
}

// A test calls LoadReport, adjusts the fake backend if it needs to, then calls Print and compares
// the recorded calls and messages. GoogleTest builds a new fixture for each test, so no recorded
// call or printer choice leaks into the next.
class PrintJobTest : public ::testing::Test
{
protected:
    // Handles 1 and 3 pages only: any value other than 1 gets the three-page report. It returns
    // void because the ASSERT macros need that.
    void LoadReport(int nPages)
    {
        // Static, so the search runs once per process, on the first call, even when that call asks
        // for one page.
        static const int nDtcsFor3 = DtcsForPages(3);
        const int nDtcs = nPages == 1 ? 1 : nDtcsFor3;
        ASSERT_GT(nDtcs, 0);
        m_state.CreateReportFonts();
        // The state and the document get the same path here. RecordsAndNamesTheInputItPrinted
        // later changes the state's path to tell the two apart.
        m_state.m_strDiagFile = QStringLiteral("/data/reports/abc.def.xml");
        m_state.m_pDiagDoc = std::make_unique<CXmlDocDtc>(m_state.m_strDiagFile);
        ASSERT_TRUE(m_state.m_pDiagDoc->LoadData(MakeDiagnosisXml(1, nDtcs)));
        // Kept to check after printing that the state still holds this same document.
        m_pDoc = m_state.m_pDiagDoc.get();
    }

    // Builds a new job from the current state on each call, so changes to m_state between two
    // prints reach the second one.
    void Print() { PrintReport(m_state.MakeJob(), m_backend, m_messages, &m_state); }

    // The calls of a job that printed nPages pages on the printer the dialog opened on.
    static QStringList GoodJob(int nPages, const QString& strPrinter = QStringLiteral("Fake"))
    {
        // The printers are counted and the dialog shown before the document starts. One page gives
        // 7 calls in all, three pages give 11.
        QStringList arr{QStringLiteral("CountPrinters"), QStringLiteral("Dialog:") + strPrinter,
                        QStringLiteral("StartDoc:") + kDocName};
        for (int i = 0; i < nPages; ++i)
            arr << QStringLiteral("StartPage") << QStringLiteral("EndPage");
        // The device is let go only after the document has ended.
        arr << QStringLiteral("EndDoc") << QStringLiteral("ReleaseDevice");
        return arr;
    }

    CReportState m_state;
    CFakePrintBackend m_backend;
    CRecordingMessageSink m_messages;
    // Does not own the document; m_state does.
    CXmlDocDtc* m_pDoc = nullptr;
};

TEST_F(PrintJobTest, OnePagePrintsOnePageAndEndsTheDocument)
{
    LoadReport(1);
    Print();
    // The whole list is compared, so a missing, extra or reordered call fails the test.
    EXPECT_EQ(m_backend.m_arrCalls, GoodJob(1));
    ASSERT_EQ(m_backend.m_arrPageTexts.size(), 1);
    // Page texts are string lists, so contains looks for one drawn text equal to "1 / 1", not for
    // a part of a longer one.
    EXPECT_TRUE(m_backend.m_arrPageTexts[0].contains(QStringLiteral("1 / 1")));
    EXPECT_TRUE(m_messages.m_arrMessages.isEmpty());
    EXPECT_TRUE(m_backend.IsDeviceReleased());
    // The job leaves the documents to the dialog.
    EXPECT_EQ(m_state.m_pDiagDoc.get(), m_pDoc);
}

TEST_F(PrintJobTest, ThreePagesPrintInOrderEachInItsOwnPage)
{
    LoadReport(3);
    Print();
    EXPECT_EQ(m_backend.m_arrCalls, GoodJob(3));
    ASSERT_EQ(m_backend.m_arrPageTexts.size(), 3);
    for (int i = 0; i < 3; ++i)
    {
        // For i = 0 this is "1 / 3": the first page already shows the total, so the pages must be
        // counted before any is drawn.
        const QString strNumber = QStringLiteral("%1 / 3").arg(i + 1);
        EXPECT_TRUE(m_backend.m_arrPageTexts[i].contains(strNumber)) << strNumber.toStdString();
    }
    // Every fault code is drawn once, on exactly one page.
    QStringList arrCodes;
    // Picks out the fault codes by shape: five characters starting with P, such as P0001. A code
    // lost at a page break or drawn on two pages changes the count compared below.
    for (const QStringList& arrPage : m_backend.m_arrPageTexts)
        for (const QString& str : arrPage)
            if (str.startsWith(u'P') && str.size() == 5)
                arrCodes.append(str);
    EXPECT_EQ(arrCodes.size(), m_pDoc->m_arrSystem[0].m_arrDiagnosis[0].m_arrDtc.size());
    EXPECT_EQ(arrCodes.first(), QStringLiteral("P0001"));
    EXPECT_TRUE(m_messages.m_arrMessages.isEmpty());
}

// Each way the job ends early, with the calls that must and must not happen.
struct SFailureCase
{
    const char* pszName;
    int nPages;
    // A plain function pointer, so the table's lambdas cannot capture and can change only the
    // backend they are given.
    void (*pfnSetUp)(CFakePrintBackend&);
    // The full expected call log, from the first call to the last.
    QStringList arrCalls;
    // Expected message ids in order; empty means the job ends silently.
    QList<int> arrMessages;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SFailureCase. A failing case is then shown by name instead of as raw bytes.
void PrintTo(const SFailureCase& c, std::ostream* pOut)
{
    *pOut << c.pszName;
}

class PrintJobFailureTest : public PrintJobTest, public ::testing::WithParamInterface<SFailureCase>
{
};

TEST_P(PrintJobFailureTest, EndsAsTheTableSays)
{
    const SFailureCase& c = GetParam();
    LoadReport(c.nPages);
    // Runs after the report is loaded and before the print, so the injected failure meets only the
    // job under test.
    c.pfnSetUp(m_backend);
    Print();
    EXPECT_EQ(m_backend.m_arrCalls, c.arrCalls);
    EXPECT_EQ(m_messages.m_arrMessages, c.arrMessages);
    // Holds also for the cases without a ReleaseDevice call, where the job never got a device.
    EXPECT_TRUE(m_backend.IsDeviceReleased());
    EXPECT_EQ(m_state.m_pDiagDoc.get(), m_pDoc);
}

// Must stay below kDocName, since constants in one source file are initialised from top to bottom.
const QString kStartDoc = QStringLiteral("StartDoc:") + kDocName;

// The first three cases end before StartDoc and show no message; the others show MsgPrintFailed
// once and end with ReleaseDevice. A failed StartDoc, by 0 or by -1, or a failed EndPage leads to
// AbortDoc. With EndPage failing on page 2 of 3, the log holds two page pairs and then AbortDoc. A
// failed EndDoc is not followed by AbortDoc.
INSTANTIATE_TEST_SUITE_P(
    Table, PrintJobFailureTest,
    ::testing::Values(SFailureCase{"NoPrinterShowsNothing",
                                   1,
                                   [](CFakePrintBackend& b) { b.m_arrPrinters.clear(); },
                                   {"CountPrinters"},
                                   {}},
                      SFailureCase{"CancelIsSilent",
                                   1,
                                   [](CFakePrintBackend& b) {
                                       b.m_arrDialogSteps = {{SFakeDialogStep::kCancel, {}}};
                                   },
                                   {"CountPrinters", "Dialog:Fake"},
                                   {}},
                      SFailureCase{"ConfirmedWithoutDeviceIsSilent",
                                   1,
                                   [](CFakePrintBackend& b) {
                                       // Confirming without getting a device is expected to look
                                       // just like a cancel: same calls, no message.
                                       b.m_arrDialogSteps = {{SFakeDialogStep::kConfirmWithoutDevice, {}}};
                                   },
                                   {"CountPrinters", "Dialog:Fake"},
                                   {}},
                      SFailureCase{"StartDocFailureCountsThenAbortsBeforeAnyPage",
                                   3,
                                   [](CFakePrintBackend& b) { b.m_nStartDocResult = 0; },
                                   {"CountPrinters", "Dialog:Fake", kStartDoc, "AbortDoc", "ReleaseDevice"},
                                   {StringId::MsgPrintFailed}},
                      SFailureCase{"NegativeStartDocIsAFailureToo",
                                   1,
                                   [](CFakePrintBackend& b) { b.m_nStartDocResult = -1; },
                                   {"CountPrinters", "Dialog:Fake", kStartDoc, "AbortDoc", "ReleaseDevice"},
                                   {StringId::MsgPrintFailed}},
                      SFailureCase{"EndPageFailureOnPage2Of3AbortsWithoutPage3",
                                   3,
                                   [](CFakePrintBackend& b) { b.m_nFailEndPageAt = 2; },
                                   {"CountPrinters", "Dialog:Fake", kStartDoc, "StartPage", "EndPage",
                                    "StartPage", "EndPage", "AbortDoc", "ReleaseDevice"},
                                   {StringId::MsgPrintFailed}},
                      SFailureCase{"EndPageFailureOnTheLastPageAborts",
                                   1,
                                   [](CFakePrintBackend& b) { b.m_nFailEndPageAt = 1; },
                                   {"CountPrinters", "Dialog:Fake", kStartDoc, "StartPage", "EndPage",
                                    "AbortDoc", "ReleaseDevice"},
                                   {StringId::MsgPrintFailed}},
                      SFailureCase{"EndDocFailureIsReported",
                                   1,
                                   [](CFakePrintBackend& b) { b.m_bEndDocResult = false; },
                                   {"CountPrinters", "Dialog:Fake", kStartDoc, "StartPage", "EndPage",
                                    "EndDoc", "ReleaseDevice"},
                                   {StringId::MsgPrintFailed}}));

TEST_F(PrintJobTest, RefusedPrinterTwiceThenACapableOne)
{
    LoadReport(1);
    // The flag after each name tells whether the job accepts that printer: Raw is refused, Laser
    // is taken.
    m_backend.m_arrPrinters = {{QStringLiteral("Raw"), false}, {QStringLiteral("Laser"), true}};
    m_backend.m_strCurrentPrinter = QStringLiteral("Raw");
    // The first two steps name no printer and so confirm Raw, the one the dialog opened on. Only
    // the third switches to Laser.
    m_backend.m_arrDialogSteps = {{SFakeDialogStep::kConfirm, {}},
                                  {SFakeDialogStep::kConfirm, {}},
                                  {SFakeDialogStep::kConfirm, QStringLiteral("Laser")}};
    Print();
    // Each refusal tells the user, lets go of the device, and reopens on the same printer.
    const QStringList arrExpected{"CountPrinters", "Dialog:Raw", "ReleaseDevice", "Dialog:Raw",
                                  "ReleaseDevice", "Dialog:Raw", kStartDoc,       "StartPage",
                                  "EndPage",       "EndDoc",     "ReleaseDevice"};
    // Dialog entries carry the printer the dialog opened on, so the third still reads Raw although
    // Laser was chosen in it. CountPrinters appears once because the loop repeats only the dialog.
    EXPECT_EQ(m_backend.m_arrCalls, arrExpected);
    EXPECT_EQ(m_messages.m_arrMessages,
              (QList<int>{StringId::MsgSelectOtherPrinter, StringId::MsgSelectOtherPrinter}));
}

TEST_F(PrintJobTest, RefusedPrinterThenCancelShowsOnlyTheRefusal)
{
    LoadReport(1);
    m_backend.m_arrPrinters = {{QStringLiteral("Raw"), false}};
    m_backend.m_strCurrentPrinter = QStringLiteral("Raw");
    m_backend.m_arrDialogSteps = {{SFakeDialogStep::kConfirm, {}}, {SFakeDialogStep::kCancel, {}}};
    Print();
    // The only ReleaseDevice belongs to the refusal; the cancelled dialog yields no device to
    // release. The extra parentheses keep the preprocessor from splitting the braced list at its
    // commas.
    EXPECT_EQ(m_backend.m_arrCalls,
              (QStringList{"CountPrinters", "Dialog:Raw", "ReleaseDevice", "Dialog:Raw"}));
    EXPECT_EQ(m_messages.m_arrMessages, QList<int>{StringId::MsgSelectOtherPrinter});
    EXPECT_TRUE(m_backend.IsDeviceReleased());
}

TEST_F(PrintJobTest, ChoiceCarriesOverToTheNextPrintOfTheRun)
{
    LoadReport(1);
    m_backend.m_arrPrinters = {{QStringLiteral("Fake"), true}, {QStringLiteral("Second"), true}};
    m_backend.m_arrDialogSteps = {{SFakeDialogStep::kConfirm, QStringLiteral("Second")}};
    Print();
    // Drops the first job's calls so that the comparison below sees only the second job.
    m_backend.m_arrCalls.clear();
    Print();
    // The second dialog must already open on Second, the printer picked during the first print.
    EXPECT_EQ(m_backend.m_arrCalls, GoodJob(1, QStringLiteral("Second")));
}

TEST_F(PrintJobTest, CountingPassRunsOnThePrinterEvenWhenTheJobDoesNotOpen)
{
    LoadReport(1);
    // With StartDoc failing no page is drawn, so the metrics checked below can come only from the
    // work done before it.
    m_backend.m_nStartDocResult = 0;
    Print();
    // The metrics come from the fake A4 sheet at 600 dpi.
    EXPECT_EQ(m_state.m_nPrinterDpiX, 600);
    EXPECT_EQ(m_state.m_rectPage, (SRect{0, 0, 643, 972}));
}

// The history is told of the very input the pages were drawn from, and the job is named
// after the file that input's diagnosis was read from, whatever else has changed since.
TEST_F(PrintJobTest, RecordsAndNamesTheInputItPrinted)
{
    LoadReport(1);
    // The job must be made before the next two lines, which change the state's path and drop its
    // document. Printing then has to rely on what the job itself holds.
    const SReportJob job = m_state.MakeJob();
    m_state.m_strDiagFile = QStringLiteral("/data/other.xml");
    m_state.m_pDiagDoc.reset();
    // Compared by address only: the handler must receive the job's own input, not an equal copy.
    const SReportInput* pRecorded = nullptr;
    QString strPrinter;
    SetReportIssuedHandler(
        [&](const SReportInput& input, const QString& strName)
        {
            pRecorded = &input;
            strPrinter = strName;
            return true;
        });
    PrintReport(job, m_backend, m_messages);
    // The handler refers to local variables and stays set beyond this job, so it is removed before
    // they go out of scope.
    SetReportIssuedHandler({});
    // The expected StartDoc entry still names abc.def, not the other.xml now set in the state.
    EXPECT_EQ(m_backend.m_arrCalls, GoodJob(1));
    EXPECT_EQ(pRecorded, job.pInput.get());
    EXPECT_EQ(strPrinter, QStringLiteral("Fake"));
}

TEST(DocumentNameTest, DropsFolderAndOnlyTheLastExtension)
{
    // The folder has to go first: in my.reports/result the only dot is in the folder name, and
    // result stays whole. For .xml nothing is left after the prefix and its space, and for name.
    // just the final dot goes.
    const struct
    {
        const char* pszPath;
        const char* pszName;
    } kCases[] = {
        {"abc.def.xml", "診断レポート abc.def"},
        {"/home/user/reports/abc.def.xml", "診断レポート abc.def"},
        {"/home/user/my.reports/result", "診断レポート result"},
        {"relative/日本語ファイル.xml", "診断レポート 日本語ファイル"},
        {"noext", "診断レポート noext"},
        {".xml", "診断レポート "},
        {"name.", "診断レポート name"},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(MakeDocumentName(QString::fromUtf8(c.pszPath)), QString::fromUtf8(c.pszName)) << c.pszPath;
}
} // namespace
