// 「診断履歴」 driven by the keyboard: the button's place in the tab order, search as you
// type, the bars of the selected vehicle, and what the buttons do.
#include "UiTestSupport.h"

#include "DialogTemplates.h"
#include "HistoryDlg.h"
#include "HistoryOutbox.h"
#include "HistoryRecorder.h"
#include "HistoryStore.h"
#include "PreviewDlg.h"
#include "PrintCommand.h"
#include "ProcessRun.h"
#include "ReportState.h"
#include "ScopedEnv.h"
#include "StringTable.h"

#include <QAccessible>
#include <QFileInfo>
#include <QLabel>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableView>
#include <QToolButton>
#include <QTreeWidget>
#include <QUuid>

namespace
{
// The text as the list displays it. The tests use column 0 for the time of issue, 1 for the
// diagnosis date, 3 for the plate, 5 for the vehicle name and 7 for how the report was issued.
QString Cell(const QTableView* pList, int nRow, int nColumn)
{
    return pList->model()->index(nRow, nColumn).data().toString();
}

// Types text, also what no key of a plain keyboard gives (an input method's), a key each.
void TypeText(QWidget* pWidget, const QString& strText)
{
    // Goes by QChar, so a character outside the basic plane would arrive as two halves. The texts
    // typed here have none.
    for (const QChar ch : strText)
        QTest::sendKeyEvent(QTest::Click, pWidget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

// Builds a report with one system and nCodes trouble codes: 2 gives P0300 and P0310, 0 gives a
// diagnosis without codes. Date and VIN are put in unescaped, so they must not hold markup
// characters.
QByteArray Scan(const char* pszDate, const char* pszVin, int nCodes)
{
    QByteArray xml = "<Report><CreationDate>" + QByteArray(pszDate) + "</CreationDate><Vehicle><VIN>" +
                     pszVin + "</VIN></Vehicle><System name=\"エンジン\"><Diagnosis no=\"1\" count=\"1\">";
    for (int i = 0; i < nCodes; ++i)
        xml += "<DTC no=\"1\"><Code>P03" + QByteArray::number(i) +
               "0</Code><Description>失火</Description></DTC>";
    return xml + "</Diagnosis></System></Report>\n";
}
} // namespace

// Gives each test the main dialog on top of a history of its own, filled with four scans. The
// helpers open windows from the keyboard and run a callback inside them. These windows are modal,
// so the callback has to be set up before the key that opens the window, and the key click returns
// only once the window is closed.
class HistoryDialogTest : public CMainDialogFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dirHome.isValid());
        // The folders are redirected before anything looks for the history: LocateHistory below
        // and the main dialog must both meet the temporary ones.
        m_pData = std::make_unique<CScopedEnv>("XDG_DATA_HOME",
                                               m_dirHome.filePath(QStringLiteral("data")).toLocal8Bit());
        m_pConfig = std::make_unique<CScopedEnv>("XDG_CONFIG_HOME",
                                                 m_dirHome.filePath(QStringLiteral("config")).toLocal8Bit());
#ifdef Q_OS_WIN
        // The data folder there is the user's Known Folder, which no variable moves: the
        // history is named instead.
        m_pAddress = std::make_unique<CScopedEnv>(
            "KARVELLO_HISTORY", m_dirHome.filePath(QStringLiteral("history.sqlite")).toUtf8());
#else
        // Replaces whatever the surrounding environment names, so the tests do not open a history
        // that belongs to someone.
        m_pAddress = std::make_unique<CScopedEnv>("KARVELLO_HISTORY", QByteArray());
#endif
        CHistoryStore store;
        ASSERT_TRUE(store.Open(LocateHistory())) << store.LastError().toStdString();
        struct SScan
        {
            const char* pszDate;
            const char* pszVin;
            const char* pszPlate;
            int nCodes;
        };
        // Recorded out of date order: the bars go by the diagnosis date.
        const SScan arrScans[] = {
            {"2024-02-01T09:00:00", "VINA", "品川 300 あ 12-34", 2},
            {"2024-01-01T09:00:00", "VINA", "品川 300 あ 12-34", 5},
            {"2024-05-05T09:00:00", "VINB", "横浜 500 い 56-78", 1},
            {"2024-03-01T09:00:00", "VINA", "品川 300 あ 12-34", 0},
        };
        for (const SScan& scan : arrScans)
        {
            SHistoryIssue issue;
            issue.data = Scan(scan.pszDate, scan.pszVin, scan.nCodes);
            // Kept in recording order: 0 is February, 1 January, 2 the VINB scan of May and 3
            // March. The tests compare stored and exported files with these bytes.
            m_arrData.append(issue.data);
            issue.strCreationDate = QString::fromLatin1(scan.pszDate);
            issue.strVIN = QString::fromLatin1(scan.pszVin);
            issue.nSystems = 1;
            // The record carries the count beside the file. Both come from scan.nCodes, so the
            // list and the report agree.
            issue.nCodes = scan.nCodes;
            issue.strRegistrationNumber = QString::fromUtf8(scan.pszPlate);
            // Customer and chassis number are derived from the VIN, for example 顧客 VINB and
            // CH-VINB, so a field taken from the wrong car shows in a comparison.
            issue.strCustomerName = QStringLiteral("顧客 ") + QString::fromLatin1(scan.pszVin);
            issue.strVehicleMaker = QStringLiteral("カルヴェロ");
            issue.strVehicleName = QStringLiteral("セダン");
            issue.strChassisNumber = QStringLiteral("CH-") + QString::fromLatin1(scan.pszVin);
            issue.strVehicleModel = QStringLiteral("ABC-1");
            issue.strIssuedAs = QStringLiteral("print");
            issue.strFileName = QStringLiteral("scan.xml");
            issue.strEventId = QUuid::createUuid().toString();
            ASSERT_TRUE(store.Record(issue)) << store.LastError().toStdString();
        }
        // Comes last, so the main dialog starts with the redirected environment and a history that
        // is already filled.
        CMainDialogFixture::SetUp();
    }
    void TearDown() override
    {
        CMainDialogFixture::TearDown();
        // The recorder belongs to the whole program and one test installs its own. Taken away
        // here, after the dialog is gone, it cannot reach into the next test.
        SetProgramHistoryRecorder(nullptr);
    }

    // Reaches 履歴... from プレビュー... by Tab, opens it with the space bar and runs fn on
    // the window once it is up; the window closes with Escape afterwards.
    void WithHistory(const std::function<void(CHistoryDlg*)>& fn)
    {
        // Starting from the neighbouring button makes the tab order part of each test that opens
        // the window this way.
        Button(MainDlgId::PreviewReport)->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // A failure here leaves this helper only. The test body goes on after the call, and fn has
        // not run.
        ASSERT_EQ(QApplication::focusWidget(), Button(MainDlgId::History));
        bool bSeen = false;
        OnNextModal(
            [&](QWidget* pModal)
            {
                // Null for a window of another kind, which is then closed without running fn.
                auto* pHistory = dynamic_cast<CHistoryDlg*>(pModal);
                // Up once the keyboard is in it.
                if (pHistory && QTest::qWaitFor(
                                    [pModal] {
                                        return QApplication::focusWidget() &&
                                               QApplication::focusWidget()->window() == pModal;
                                    }))
                {
                    // The checks inside fn count for nothing if fn never runs. This flag turns a
                    // window that did not open, or never got the keyboard, into a failure.
                    bSeen = true;
                    fn(pHistory);
                }
                // fn may have closed the window already, as loading a vehicle does. Otherwise it
                // has to be closed here, or the key click below would not return.
                if (pModal->isVisible())
                    pModal->close();
            });
        // The window lives and ends inside this call, so the callback can hold bSeen and fn by
        // reference.
        QTest::keyClick(Button(MainDlgId::History), Qt::Key_Space);
        EXPECT_TRUE(bSeen);
    }

    // Runs fn on the preview that pressing pButton opens; the preview closes afterwards.
    static void WithPreviewFrom(QPushButton* pButton, const std::function<void(CPreviewDlg*)>& fn)
    {
        WithPreviewAfter([pButton] { Press(pButton); }, fn);
    }

    // The same for the preview that fnAct opens.
    static void WithPreviewAfter(const std::function<void()>& fnAct,
                                 const std::function<void(CPreviewDlg*)>& fn)
    {
        // Set when the modal window really was a preview; another window is closed and leaves it
        // false, which fails the check at the end.
        bool bSeen = false;
        OnNextModal(
            [&](QWidget* pModal)
            {
                if (auto* pPreview = dynamic_cast<CPreviewDlg*>(pModal))
                {
                    bSeen = true;
                    fn(pPreview);
                }
                if (pModal->isVisible())
                    pModal->close();
            });
        fnAct();
        EXPECT_TRUE(bSeen);
    }

    // Presses the preview's 比較... and runs fn on the list of earlier scans it opens, once
    // the keyboard is in it; fn ends the choice with a key. False when no list opened.
    static bool WithScanChooser(CPreviewDlg* pPreview, const std::function<void(QTreeWidget*)>& fn)
    {
        bool bSeen = false;
        // The chooser blocks inside Press, so the timer is started first and fires in the
        // chooser's own event loop. If no list opens, it may fire only after this function has
        // returned.
        QTimer::singleShot(0,
                           [&]
                           {
                               // This check has to stay first and touch nothing captured: when no
                               // chooser is up, bSeen and fn may no longer exist by the time the
                               // timer fires.
                               QWidget* pModal = QApplication::activeModalWidget();
                               if (!pModal || pModal->objectName() != u"compareChooser")
                                   return;
                               auto* pList = pModal->findChild<QTreeWidget*>(QStringLiteral("compareScans"));
                               // Without the wait, the keys that fn sends could come before the
                               // list is ready to take them.
                               if (pList &&
                                   QTest::qWaitFor([pList] { return QApplication::focusWidget() == pList; }))
                               {
                                   bSeen = true;
                                   fn(pList);
                               }
                               // The key fn pressed ended the choice.
                               EXPECT_FALSE(pModal->isVisible());
                               // Reached only if the key did not end the choice. Closing the
                               // chooser lets Press return after the failure is noted.
                               if (pModal->isVisible())
                                   pModal->close();
                           });
        Press(ButtonOf(pPreview, "previewCompare"));
        // False also when a chooser opened but its list never got the focus, as fn did not run
        // then.
        return bSeen;
    }

    // A record waiting in the outbox, of a car the store does not know.
    static SHistoryIssue WaitingIssue()
    {
        // Its VIN and plate match none of the stored scans, so searching for either finds this
        // record alone.
        SHistoryIssue issue;
        issue.data = Scan("2024-06-01T09:00:00", "VINC", 3);
        issue.strCreationDate = QStringLiteral("2024-06-01T09:00:00");
        issue.strVIN = QStringLiteral("VINC");
        issue.nSystems = 1;
        issue.nCodes = 3;
        issue.strRegistrationNumber = QStringLiteral("大阪 100 う 99-99");
        issue.strCustomerName = QStringLiteral("顧客 VINC");
        issue.strIssuedAs = QStringLiteral("print");
        issue.strFileName = QStringLiteral("waiting.xml");
        issue.issuedAt = QDateTime::currentDateTimeUtc();
        return issue;
    }

    // Searches the whole window, nested widgets too, and gives null for an unknown name. Press
    // checks for null before it uses the button.
    static QPushButton* ButtonOf(QWidget* pDlg, const char* pszName)
    {
        return pDlg->findChild<QPushButton*>(QString::fromLatin1(pszName));
    }

    // Works a button as a keyboard user does, with the focus and then the space bar. A disabled
    // button ignores the key. If the button opens a modal window, this returns only after that
    // window is closed.
    static void Press(QPushButton* pButton)
    {
        ASSERT_NE(pButton, nullptr);
        pButton->setFocus();
        QTest::keyClick(pButton, Qt::Key_Space);
    }

    // Declared before the environment objects, so it is destroyed after them: the folder outlives
    // the variables that point into it.
    QTemporaryDir m_dirHome;
    std::unique_ptr<CScopedEnv> m_pData;
    std::unique_ptr<CScopedEnv> m_pConfig;
    std::unique_ptr<CScopedEnv> m_pAddress;
    QList<QByteArray> m_arrData;
};

TEST_F(HistoryDialogTest, ButtonBesidePreviewOpensTheListNewestFirstAndSearchesAsYouType)
{
    QPushButton* pButton = Button(MainDlgId::History);
    ASSERT_NE(pButton, nullptr);
    EXPECT_EQ(pButton->text(), QStringLiteral("履歴..."));
    // The positions can be compared directly only while the three buttons have the same parent.
    EXPECT_EQ(pButton->y(), Button(MainDlgId::PreviewReport)->y());
    EXPECT_GT(pButton->x(), Button(MainDlgId::PreviewReport)->geometry().right());
    EXPECT_LT(pButton->geometry().right(), Button(MainDlgId::CompanyInfo)->x());

    WithHistory(
        [&](CHistoryDlg* pDlg)
        {
            EXPECT_EQ(pDlg->windowTitle(), QStringLiteral("診断履歴"));
            ASSERT_EQ(pDlg->Rows().size(), 4);
            // March was recorded last. May is the later diagnosis but stands second, so this also
            // shows that the list goes by issue and not by diagnosis date.
            EXPECT_EQ(pDlg->Rows()[0].strDiagnosisDate, QStringLiteral("2024-03-01T09:00:00"));
            auto* pList = pDlg->findChild<QTableView*>(QStringLiteral("historyList"));
            ASSERT_NE(pList, nullptr);
            EXPECT_EQ(pList->model()->rowCount(), 4);
            EXPECT_EQ(Cell(pList, 0, 3), QStringLiteral("品川 300 あ 12-34"));

            // The search field has the focus; part of the plate finds that car's scans.
            QWidget* pSearch = QApplication::focusWidget();
            ASSERT_EQ(pSearch, pDlg->findChild<QLineEdit*>(QStringLiteral("historySearch")));
            // Taken from the middle of 横浜 500 い 56-78, so a search that looked at the start of the
            // plate only would find nothing.
            QTest::keyClicks(pSearch, QStringLiteral("56-7"));
            ASSERT_EQ(pDlg->Rows().size(), 1);
            EXPECT_EQ(pDlg->Rows()[0].strVIN, QStringLiteral("VINB"));
            for (int i = 0; i < 4; ++i)
                QTest::keyClick(pSearch, Qt::Key_Backspace);
            // The four backspaces have emptied the field. Lower case must find VINA too, which has
            // three scans.
            QTest::keyClicks(pSearch, QStringLiteral("vina"));
            EXPECT_EQ(pDlg->Rows().size(), 3);
            // The field now holds "vinax", which matches nothing. With no row there is no report
            // to show, so the button goes off.
            QTest::keyClicks(pSearch, QStringLiteral("x"));
            EXPECT_EQ(pDlg->Rows().size(), 0);
            EXPECT_FALSE(ButtonOf(pDlg, "historyPreview")->isEnabled());
        });
}

TEST_F(HistoryDialogTest, EveryControlIsHeardByWhatItIsFor)
{
    WithHistory(
        [&](CHistoryDlg* pDlg)
        {
            // What a screen reader is told. The search field has no caption of its own text to
            // read out, so its name lists what can be searched for.
            const struct
            {
                const char* pszObject;
                const char* pszName;
            } kControls[] = {
                {"historySearch", "検索 (登録番号・VIN・お客様名・メーカー)"},
                {"historyList", "診断履歴"},
                {"historyPreview", "プレビュー"},
                {"historyCompare", "前回と比較"},
                {"historyLoadVehicle", "車両情報に読込"},
                {"historySaveFile", "診断ファイル保存..."},
                {"historyClose", "閉じる"},
            };
            for (const auto& control : kControls)
            {
                auto* pWidget = pDlg->findChild<QWidget*>(QString::fromLatin1(control.pszObject));
                // Leaves the callback only; WithHistory still closes the window afterwards.
                ASSERT_NE(pWidget, nullptr) << control.pszObject;
                QAccessibleInterface* pIface = QAccessible::queryAccessibleInterface(pWidget);
                ASSERT_NE(pIface, nullptr);
                EXPECT_EQ(pIface->text(QAccessible::Name), QString::fromUtf8(control.pszName))
                    << control.pszObject;
            }
            // The picture of the codes over time, which has no object name of its own.
            bool bBarsNamed = false;
            // Looks at the window's direct children and keeps a match once found, so the order of
            // the children does not matter.
            for (QWidget* pWidget : pDlg->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
                bBarsNamed =
                    bBarsNamed || pWidget->accessibleName() == QStringLiteral("この車両の故障コード数");
            EXPECT_TRUE(bBarsNamed);
        });
}

TEST_F(HistoryDialogTest, BarsShowTheSelectedVehiclesCodesOverTime)
{
    WithHistory(
        [&](CHistoryDlg* pDlg)
        {
            auto* pBars = pDlg->findChild<CCodeBarsWidget*>(QStringLiteral("historyBars"));
            ASSERT_NE(pBars, nullptr);
            // The newest row (VINA, March) is selected: that car's three scans, oldest first.
            ASSERT_EQ(pBars->Bars().size(), 3);
            // January with 5 codes, February with 2 and March with 0. A scan without codes still
            // has its bar.
            const int arrCodes[] = {5, 2, 0};
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(pBars->Bars()[i].nCodes, arrCodes[i]);
            // March is the newest of the car's scans, so its bar is the last one.
            EXPECT_TRUE(pBars->Bars()[2].bSelected);

            // Down the list with the keyboard: the VINB row shows its own single bar.
            auto* pList = pDlg->findChild<QTableView*>(QStringLiteral("historyList"));
            pList->setFocus();
            QTest::keyClick(pList, Qt::Key_Down);
            // The second row is the May scan of VINB, a car with a single record.
            ASSERT_EQ(pBars->Bars().size(), 1);
            EXPECT_EQ(pBars->Bars()[0].nCodes, 1);
            QTest::keyClick(pList, Qt::Key_Down);
            ASSERT_EQ(pBars->Bars().size(), 3);
            // The third row is January, recorded after February but the oldest by date, so the
            // first bar is marked.
            EXPECT_TRUE(pBars->Bars()[0].bSelected);
        });
}

// Typing narrows the list; Enter then shows the report found, as Enter in the list does.
TEST_F(HistoryDialogTest, EnterInTheSearchShowsTheReportFound)
{
    WithHistory(
        [&](CHistoryDlg* pDlg)
        {
            QWidget* pSearch = QApplication::focusWidget();
            ASSERT_EQ(pSearch->objectName(), QStringLiteral("historySearch"));
            // Only the VINB plate holds 500; the plate of the other car has 300.
            QTest::keyClicks(pSearch, QStringLiteral("500"));
            ASSERT_EQ(pDlg->Rows().size(), 1);
            // The focus is still in the search field, so Enter has to find its report without a
            // step into the list.
            WithPreviewAfter([pSearch] { QTest::keyClick(pSearch, Qt::Key_Return); },
                             [&](CPreviewDlg* pPreview) {
                                 EXPECT_EQ(pPreview->Input().vehicle.strRegistrationNumber,
                                           QStringLiteral("横浜 500 い 56-78"));
                             });
            EXPECT_TRUE(pDlg->isVisible());

            // Enter on a row of the list shows that row's report.
            // Back in the window (which the offscreen platform does not do by itself).
            pDlg->activateWindow();
            // Keys go to the active window, so the test waits until the search field has the focus
            // again before it types.
            ASSERT_TRUE(QTest::qWaitFor([pSearch] { return QApplication::focusWidget() == pSearch; }));
            // Selects the old search text, which the next typed letter then replaces.
            QTest::keyClick(pSearch, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(pSearch, QStringLiteral("vina"));
            QTest::keyClick(pSearch, Qt::Key_Tab);
            QWidget* pList = QApplication::focusWidget();
            ASSERT_EQ(pList->objectName(), QStringLiteral("historyList"));
            // The second of the car's scans by issue: January's, recorded after February's.
            QTest::keyClick(pList, Qt::Key_Down);
            WithPreviewAfter([pList] { QTest::keyClick(pList, Qt::Key_Return); },
                             [&](CPreviewDlg* pPreview) {
                                 // Rows for VINA are March, January, February, and one step down
                                 // from the first is January. Diagnosis date order would have
                                 // given February here.
                                 EXPECT_EQ(pPreview->Input().pDiagDoc->m_strCreationDate,
                                           QStringLiteral("2024-01-01T09:00:00"));
                             });
        });
}

TEST_F(HistoryDialogTest, LoadVehicleCopiesTheSixFieldsAndKeepsTheDiagnosisFile)
{
    // A path that need not exist: it is only there to show that loading a vehicle leaves this
    // field alone.
    Edit(MainDlgId::DiagFile)->setText(QStringLiteral("/some/file.xml"));
    // Stands for a vehicle file opened earlier. Its name must be forgotten when another car is
    // loaded, which the end of the test checks.
    m_pDlg->m_strVehicleInfoFile = m_dirHome.filePath(QStringLiteral("another car.vix"));
    WithHistory(
        [&](CHistoryDlg* pDlg)
        {
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("500"));
            ASSERT_EQ(pDlg->Rows().size(), 1);
            Press(ButtonOf(pDlg, "historyLoadVehicle"));
            // Loading ends the window by itself, so the main dialog's fields can be checked once
            // WithHistory returns.
            EXPECT_FALSE(pDlg->isVisible());
        });
    EXPECT_EQ(Edit(MainDlgId::RegistrationNumber)->text(), QStringLiteral("横浜 500 い 56-78"));
    EXPECT_EQ(Edit(MainDlgId::CustomerName)->text(), QStringLiteral("顧客 VINB"));
    EXPECT_EQ(Edit(MainDlgId::VehicleMaker)->text(), QStringLiteral("カルヴェロ"));
    EXPECT_EQ(Edit(MainDlgId::VehicleName)->text(), QStringLiteral("セダン"));
    EXPECT_EQ(Edit(MainDlgId::ChassisNumber)->text(), QStringLiteral("CH-VINB"));
    EXPECT_EQ(Edit(MainDlgId::VehicleModel)->text(), QStringLiteral("ABC-1"));
    EXPECT_EQ(Edit(MainDlgId::DiagFile)->text(), QStringLiteral("/some/file.xml"));

    // 保存... does not propose the file of the vehicle opened before.
    m_chooser.Cancel();
    Press(Button(MainDlgId::SaveVehicleInfo));
    ASSERT_EQ(m_chooser.m_arrRequests.size(), 1);
    // An empty proposal keeps the loaded car from being saved over the file of the car opened
    // before.
    EXPECT_TRUE(m_chooser.m_arrRequests[0].strInitialName.isEmpty());
}

TEST_F(HistoryDialogTest, SaveWritesTheStoredFileByteForByte)
{
    const QString strOut = m_dirHome.filePath(QStringLiteral("out.xml"));
    // The answer has to be ready before the button is pressed, as the request is made while the
    // history window is open.
    m_chooser.Confirm(strOut);
    WithHistory([&](CHistoryDlg* pDlg) { Press(ButtonOf(pDlg, "historySaveFile")); });
    QFile file(strOut);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Nothing was selected by hand, so this is the first row: March, recorded fourth and therefore
    // at position 3.
    EXPECT_EQ(file.readAll(), m_arrData[3]);
    ASSERT_EQ(m_chooser.m_arrRequests.size(), 1);
    EXPECT_EQ(m_chooser.m_arrRequests[0].eMode, SFileChooserRequest::kSave);
}

TEST_F(HistoryDialogTest, PreviewAndCompareWithTheScanBefore)
{
    WithHistory(
        [&](CHistoryDlg* pDlg)
        {
            bool bCompared = false;
            // The callback only notes what it saw and closes the preview. Press returns after
            // that, so the flag is settled when it is checked.
            OnNextModal(
                [&](QWidget* pModal)
                {
                    auto* pPreview = dynamic_cast<CPreviewDlg*>(pModal);
                    bCompared = pPreview && pPreview->IsComparing();
                    pModal->close();
                });
            // The first row is March, and February is the scan before it by diagnosis date.
            Press(ButtonOf(pDlg, "historyCompare"));
            EXPECT_TRUE(bCompared);

            bool bPreviewed = false;
            OnNextModal(
                [&](QWidget* pModal)
                {
                    auto* pPreview = dynamic_cast<CPreviewDlg*>(pModal);
                    // The plain preview must not carry over the comparison shown a moment ago.
                    bPreviewed = pPreview && !pPreview->IsComparing() && pPreview->PageCount() == 1;
                    pModal->close();
                });
            Press(ButtonOf(pDlg, "historyPreview"));
            EXPECT_TRUE(bPreviewed);

            // The oldest scan of the car has nothing before it: said, and nothing opens.
            auto* pList = pDlg->findChild<QTableView*>(QStringLiteral("historyList"));
            pList->setFocus();
            // Goes to the last row, February. One step up from there is January, the oldest scan
            // of the car.
            QTest::keyClick(pList, Qt::Key_End, Qt::ControlModifier);
            ASSERT_EQ(pDlg->Rows().back().strDiagnosisDate, QStringLiteral("2024-02-01T09:00:00"));
            QTest::keyClick(pList, Qt::Key_Up);
            Press(ButtonOf(pDlg, "historyCompare"));
            // The whole list is compared, so the two previews before this one must not have left a
            // message either.
            EXPECT_EQ(m_messages.m_arrMessages, QList<int>{StringId::MsgHistoryNoPrevious});
        });
}

TEST_F(HistoryDialogTest, HistoryPreviewDoesNotPrintAndEnterComparesWithTheNewestEarlierScan)
{
    WithHistory(
        [&](CHistoryDlg* pDlg)
        {
            // The newest row is the March scan of VINA; February and January came before it.
            WithPreviewFrom(ButtonOf(pDlg, "historyPreview"),
                            [&](CPreviewDlg* pPreview)
                            {
                                // A report from the history can be saved as PDF here but not
                                // printed.
                                EXPECT_FALSE(ButtonOf(pPreview, "previewPrint")->isEnabled());
                                EXPECT_TRUE(ButtonOf(pPreview, "previewSavePdf")->isEnabled());
                                const bool bChooser = WithScanChooser(
                                    pPreview,
                                    [&](QTreeWidget* pList)
                                    {
                                        EXPECT_EQ(pList->window()->windowTitle(),
                                                  QStringLiteral("比較する診断の選択"));
                                        // The March report is on show, so it is not offered
                                        // itself. The two earlier scans come newest first, and the
                                        // way to the file chooser stands last.
                                        const QStringList arrExpected = {QStringLiteral("2024/02/01 09:00"),
                                                                         QStringLiteral("2024/01/01 09:00"),
                                                                         QStringLiteral("ファイルを選択...")};
                                        ASSERT_EQ(pList->topLevelItemCount(), arrExpected.size());
                                        for (int i = 0; i < arrExpected.size(); ++i)
                                            EXPECT_EQ(pList->topLevelItem(i)->text(0), arrExpected[i]);
                                        // The second column is the number of trouble codes; the
                                        // February scan has two.
                                        EXPECT_EQ(pList->topLevelItem(0)->text(1), QStringLiteral("2"));
                                        // The first entry is current from the start, so Enter
                                        // alone takes the newest earlier scan.
                                        EXPECT_EQ(pList->currentItem(), pList->topLevelItem(0));
                                        QTest::keyClick(pList, Qt::Key_Return);
                                    });
                                EXPECT_TRUE(bChooser);
                                ASSERT_TRUE(pPreview->IsComparing());
                                // pComparison may be followed only after IsComparing has been
                                // checked, as done just above.
                                const CComparison& comparison = *pPreview->Input().pComparison;
                                EXPECT_EQ(comparison.m_strBeforeDate, QStringLiteral("2024-02-01T09:00:00"));
                                EXPECT_EQ(comparison.m_strAfterDate, QStringLiteral("2024-03-01T09:00:00"));
                                QFile before(comparison.m_strBeforeFile);
                                ASSERT_TRUE(before.open(QIODevice::ReadOnly));
                                // The earlier scan reaches the comparison as a file on disk, which
                                // has to hold the stored February bytes unchanged.
                                EXPECT_EQ(before.readAll(), m_arrData[0]);
                            });
        });
    // The choice was made from the history alone, so the file chooser was never asked.
    EXPECT_TRUE(m_chooser.m_arrRequests.isEmpty());
    EXPECT_TRUE(m_messages.m_arrMessages.isEmpty());
}

TEST_F(HistoryDialogTest, ChooseFileGoesToTheFileChooserAndEscapeKeepsTheReport)
{
    const QString strBefore = m_dirHome.filePath(QStringLiteral("before.xml"));
    // December 2023 is before each stored scan, so this file cannot be mistaken for one that the
    // history offers.
    WriteFile(strBefore, Scan("2023-12-01T09:00:00", "VINA", 4));
    m_chooser.Confirm(strBefore);
    WithHistory(
        [&](CHistoryDlg* pDlg)
        {
            WithPreviewFrom(ButtonOf(pDlg, "historyPreview"),
                            [&](CPreviewDlg* pPreview)
                            {
                                // Escape has to give up the whole comparison. An answer is already
                                // waiting in the file chooser, so going on to it would show as a
                                // request and a comparison.
                                EXPECT_TRUE(WithScanChooser(pPreview, [](QTreeWidget* pList)
                                                            { QTest::keyClick(pList, Qt::Key_Escape); }));
                                EXPECT_FALSE(pPreview->IsComparing());
                                EXPECT_TRUE(m_chooser.m_arrRequests.isEmpty());

                                EXPECT_TRUE(WithScanChooser(pPreview,
                                                            [](QTreeWidget* pList)
                                                            {
                                                                // From February, the current entry, two steps down
                                                                // pass January and reach ファイルを選択..., which Enter
                                                                // then takes.
                                                                QTest::keyClick(pList, Qt::Key_Down);
                                                                QTest::keyClick(pList, Qt::Key_Down);
                                                                QTest::keyClick(pList, Qt::Key_Return);
                                                            }));
                                ASSERT_EQ(m_chooser.m_arrRequests.size(), 1);
                                EXPECT_EQ(m_chooser.m_arrRequests[0].eMode, SFileChooserRequest::kOpen);
                                ASSERT_TRUE(pPreview->IsComparing());
                                // The chosen file is used where it lies: the path is the one given
                                // to the chooser, not that of a copy.
                                EXPECT_EQ(pPreview->Input().pComparison->m_strBeforeFile, strBefore);
                            });
        });
}

TEST_F(HistoryDialogTest, MainPreviewPrintsAndOffersTheScansBeforeItsFileOrElseTheFileChooser)
{
    // The main window's preview finds earlier scans through the program's recorder, which this
    // test therefore installs. TearDown removes it.
    SetProgramHistoryRecorder(std::make_unique<CHistoryRecorder>(LocateHistory(), HistoryOutboxFolder()));
    WriteFile(ModulePath(QStringLiteral("CompanyInfo.cix")),
              "<CompanyInfo><Name>カーベロ整備</Name></CompanyInfo>");
    const struct
    {
        const char* pszVin;
        QStringList arrOffered; // empty: straight to the file chooser
    } kCases[] = {
        // Between the January and February scans of VINA: only January came before.
        {"VINA", {QStringLiteral("2024/01/01 09:00"), QStringLiteral("ファイルを選択...")}},
        // A car the history does not know.
        {"VINZ", {}},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.pszVin);
        // Each case has a diagnosis file of its own, named after its VIN.
        const QString strAfter = ModulePath(QStringLiteral("after-%1.xml").arg(QLatin1String(c.pszVin)));
        // 20 January lies after the January scan and before those of February and March. Later
        // scans are not offered as something to compare with.
        WriteFile(strAfter, Scan("2024-01-20T09:00:00", c.pszVin, 1));
        Edit(MainDlgId::DiagFile)->setText(strAfter);
        // Cleared for each case, so the counts below belong to this case alone.
        m_chooser.m_arrRequests.clear();
        m_chooser.Cancel();
        WithPreviewFrom(Button(MainDlgId::PreviewReport),
                        [&](CPreviewDlg* pPreview)
                        {
                            // This preview was opened from the main window on a diagnosis file, so
                            // printing is on, unlike in a preview from the history.
                            EXPECT_TRUE(ButtonOf(pPreview, "previewPrint")->isEnabled());
                            QStringList arrOffered;
                            const bool bChooser =
                                WithScanChooser(pPreview,
                                                [&](QTreeWidget* pList)
                                                {
                                                    for (int i = 0; i < pList->topLevelItemCount(); ++i)
                                                        arrOffered.append(pList->topLevelItem(i)->text(0));
                                                    QTest::keyClick(pList, Qt::Key_Return);
                                                });
                            // Without earlier scans no list opens, the callback does not run and
                            // arrOffered stays empty, which is what the VINZ case expects.
                            EXPECT_EQ(bChooser, !c.arrOffered.isEmpty());
                            EXPECT_EQ(arrOffered, c.arrOffered);
                            if (c.arrOffered.isEmpty())
                            {
                                // The file chooser opened at once and was cancelled, so the report
                                // stays as it was, without a comparison.
                                EXPECT_EQ(m_chooser.m_arrRequests.size(), 1);
                                EXPECT_FALSE(pPreview->IsComparing());
                            }
                            else
                            {
                                EXPECT_TRUE(m_chooser.m_arrRequests.isEmpty());
                                ASSERT_TRUE(pPreview->IsComparing());
                                EXPECT_EQ(pPreview->Input().pComparison->m_strBeforeDate,
                                          QStringLiteral("2024-01-01T09:00:00"));
                            }
                        });
    }
    EXPECT_TRUE(m_messages.m_arrMessages.isEmpty());
}

#ifndef Q_OS_WIN
// The outbox is in the user's data folder, which on Windows is the Known Folder of the real
// user: these two stay with the Linux build, where the fixture moves it.
TEST_F(HistoryDialogTest, WaitingRecordsShowAsPendingBesideTheStoredOnes)
{
    // Done before the window opens, which reads the outbox along with the store.
    ASSERT_TRUE(PutInOutbox(HistoryOutboxFolder(), WaitingIssue()));
    {
        // A store of a newer program: read only, so the record cannot be sent and waits.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("newer"));
        // The store that the fixture filled: on this platform the history lies under this name in
        // the redirected data folder.
        db.setDatabaseName(HistoryDataFolder() + QStringLiteral("/history.sqlite"));
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(
            QSqlQuery(db).exec(QStringLiteral("UPDATE meta SET value = '99' WHERE key = 'schema_version'")));
        // The block ends with db destroyed. Qt wants no QSqlDatabase object left for a connection
        // when removeDatabase is called for it.
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("newer"));
    WithHistory(
        [&](CHistoryDlg* pDlg)
        {
            auto* pList = pDlg->findChild<QTableView*>(QStringLiteral("historyList"));
            // The four stored scans and the one that waits.
            ASSERT_EQ(pList->model()->rowCount(), 5);
            // A waiting record is marked in front of its time of issue; the loop below makes sure
            // that no stored one is.
            EXPECT_TRUE(Cell(pList, 0, 0).startsWith(QStringLiteral("送信待ち ")))
                << Cell(pList, 0, 0).toStdString();
            EXPECT_EQ(Cell(pList, 0, 3), QStringLiteral("大阪 100 う 99-99"));
            for (int i = 1; i < 5; ++i)
                EXPECT_FALSE(Cell(pList, i, 0).startsWith(QStringLiteral("送信待ち")));
            // Found by typing, as the stored ones; its file is not stored yet.
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("99-9"));
            ASSERT_EQ(pDlg->Rows().size(), 1);
            EXPECT_TRUE(pDlg->Rows()[0].bPending);
            // The preview needs the stored file, which does not exist yet. The vehicle's fields
            // are in the record itself, so they can be loaded already.
            EXPECT_FALSE(ButtonOf(pDlg, "historyPreview")->isEnabled());
            EXPECT_TRUE(ButtonOf(pDlg, "historyLoadVehicle")->isEnabled());
        });
    // The newer store is told once; its rows are still listed, as it can be read.
    EXPECT_EQ(m_messages.m_arrMessages, QList<int>{StringId::MsgHistoryNewerSchema});
}

TEST_F(HistoryDialogTest, StoreAwayTheWindowStillShowsWhatWaits)
{
    const QString strDamaged = m_dirHome.filePath(QStringLiteral("damaged.sqlite"));
    // SQLite files begin with a fixed header. A file full of the letter x lacks it and cannot be
    // opened as a database.
    WriteFile(strDamaged, QByteArray(4096, 'x'));
    // Takes the place of the address set by the fixture, for the length of this test.
    const CScopedEnv address("KARVELLO_HISTORY", QFile::encodeName(strDamaged));

    // Nothing waits: said, and no window.
    bool bOpened = false;
    // WithHistory cannot be used here, as it fails when no window opens. This callback notes a
    // history window if one comes and closes it, so the test goes on either way.
    OnNextModal(
        [&](QWidget* pModal)
        {
            if (dynamic_cast<CHistoryDlg*>(pModal))
            {
                bOpened = true;
                pModal->close();
            }
        });
    Button(MainDlgId::History)->setFocus();
    QTest::keyClick(Button(MainDlgId::History), Qt::Key_Space);
    // Gives events still in the queue their turn, so a window that opens late is noticed too.
    QCoreApplication::processEvents();
    EXPECT_FALSE(bOpened);
    EXPECT_EQ(m_messages.m_arrMessages, QList<int>{StringId::MsgHistoryUnavailable});

    ASSERT_TRUE(PutInOutbox(HistoryOutboxFolder(), WaitingIssue()));
    // The message from the first attempt is dropped, so the check at the end counts the second
    // attempt alone.
    m_messages.m_arrMessages.clear();
    WithHistory(
        [&](CHistoryDlg* pDlg)
        {
            // One row, the waiting record: the four scans of the fixture are in the store that
            // cannot be reached now.
            ASSERT_EQ(pDlg->Rows().size(), 1);
            EXPECT_TRUE(pDlg->Rows()[0].bPending);
            auto* pList = pDlg->findChild<QTableView*>(QStringLiteral("historyList"));
            EXPECT_TRUE(Cell(pList, 0, 0).startsWith(QStringLiteral("送信待ち ")));
        });
    EXPECT_EQ(m_messages.m_arrMessages, QList<int>{StringId::MsgHistoryUnavailable});
    // It still waits to be sent.
    EXPECT_EQ(ReadOutbox(HistoryOutboxFolder()).size(), 1);
}
#endif

TEST_F(HistoryDialogTest, StoredReportKeepsPrintOffEvenWithAPrintCommand)
{
    const QString strDiag = ModulePath(QStringLiteral("shown.xml"));
    WriteFile(strDiag, m_arrData[0]);
    // Counts over both passes. The first, an ordinary report, brings it to 1; the second, a stored
    // one, must leave it there.
    int nPrints = 0;
    for (const bool bStored : {false, true})
    {
        CReportState state;
        state.m_strDiagFile = strDiag;
        // The load has to succeed, with 0 as its result, before fonts are made and the preview is
        // built on this state.
        ASSERT_EQ(LoadDiagnosisForPrint(state), 0);
        state.CreateReportFonts();
        CPreviewDlg preview(state, m_pDlg.get());
        // Set in both passes, so only SetStoredReport can be what turns the button off.
        preview.SetPrintCommand([&] { ++nPrints; });
        preview.SetStoredReport(bStored);
        preview.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
        QPushButton* pPrint = ButtonOf(&preview, "previewPrint");
        EXPECT_EQ(pPrint->isEnabled(), !bStored);
        pPrint->setFocus();
        // Sent even when the button is disabled, to show that the key does not reach the command
        // past the greyed button.
        QTest::keyClick(pPrint, Qt::Key_Space);
        EXPECT_EQ(nPrints, 1) << bStored;
    }
}

namespace
{
// An issue of its own car (plate strPlate), issued nSecondsAgo before now.
SHistoryIssue IssueOfPlate(const QString& strPlate, int nSecondsAgo)
{
    SHistoryIssue issue;
    // The plate is added behind the report, so each record has different bytes. The tests that use
    // these records look at the list and do not open the reports.
    issue.data = Scan("2024-11-01T09:15:40", "VINM", 1) + strPlate.toUtf8();
    issue.strCreationDate = QStringLiteral("2024-11-01T09:15:40");
    // Each plate is a car of its own, with a VIN such as VIN-足立 1.
    issue.strVIN = QStringLiteral("VIN-") + strPlate;
    issue.nSystems = 1;
    issue.nCodes = 1;
    issue.strRegistrationNumber = strPlate;
    issue.strCustomerName = QStringLiteral("顧客");
    issue.strIssuedAs = QStringLiteral("print");
    issue.strTarget = QStringLiteral("office");
    issue.strFileName = QStringLiteral("scan.xml");
    // A negative nSecondsAgo gives a time ahead of now: -1000 is 1000 seconds in the future.
    issue.issuedAt = QDateTime::currentDateTimeUtc().addSecs(-nSecondsAgo);
    issue.strEventId = QUuid::createUuid().toString();
    return issue;
}
} // namespace

TEST_F(HistoryDialogTest, ListShowsTheNewestFiveHundredAndSaysSoUntilTheSearchNarrowsIt)
{
    {
        // The number i is issued i - 1000 seconds ago: 足立 0 lies 1000 seconds ahead and 足立 599
        // only 401. A higher number is thus older, though recorded later, as long as recording one
        // takes less than a second.
        CHistoryStore store;
        ASSERT_TRUE(store.Open(LocateHistory()));
        // Newer than the fixture's, and recorded oldest last, so that the order of the
        // records is not the order of issue.
        for (int i = 0; i < 600; ++i)
            ASSERT_TRUE(store.Record(IssueOfPlate(QStringLiteral("足立 %1").arg(i), i - 1000)));
    }
    WithHistory(
        [&](CHistoryDlg* pDlg)
        {
            auto* pNote = pDlg->findChild<QLabel*>(QStringLiteral("historyLimitNote"));
            ASSERT_NE(pNote, nullptr);
            auto* pList = pDlg->findChild<QTableView*>(QStringLiteral("historyList"));
            // 604 records are stored, the 600 from here and the fixture's four, so the limit cuts
            // the list.
            ASSERT_EQ(pList->model()->rowCount(), CHistoryDlg::kListLimit);
            EXPECT_EQ(Cell(pList, 0, 3), QStringLiteral("足立 0"));
            // Row and plate number are the same: the list is in order of issue right to its last
            // row.
            EXPECT_EQ(Cell(pList, 499, 3), QStringLiteral("足立 499"));
            EXPECT_TRUE(pNote->isVisible());
            EXPECT_EQ(pNote->text(), QStringLiteral("新しい順に500件を表示しています。検索で絞り込めます。"));

            // 足立 1, 10-19 and 100-199: all of them, and nothing said.
            TypeText(QApplication::focusWidget(), QStringLiteral("足立 1"));
            // One plate with one digit, ten with two and a hundred with three make 111. Searching
            // only the 500 shown before would give the same here, but the note must go.
            EXPECT_EQ(pList->model()->rowCount(), 111);
            EXPECT_FALSE(pNote->isVisible());
            // Cleared with the keyboard: the newest 500 again, said again.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
            // The text was selected with Ctrl+A, so one Delete empties the field and the search
            // starts over.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
            EXPECT_EQ(pList->model()->rowCount(), CHistoryDlg::kListLimit);
            EXPECT_TRUE(pNote->isVisible());
        });
}

TEST_F(HistoryDialogTest, ListSaysHowEachReportWasIssuedAndDatesAlikeOnOneLineARow)
{
    {
        CHistoryStore store;
        ASSERT_TRUE(store.Open(LocateHistory()));
        // One of each way of issuing, and a print without a named target, whose cell must show the
        // way alone, without empty brackets.
        const struct
        {
            const char* pszAs;
            const char* pszTarget;
        } kIssues[] = {
            {"print", "事務所のプリンタ"},
            {"pdf", "/home/clerk/報告 品川.pdf"},
            {"import", "/srv/tester/scan-0001.xml"},
            {"print", ""},
        };
        for (const auto& issue : kIssues)
        {
            // The plate only tells the cars apart. The way of issue and the target set by
            // IssueOfPlate are replaced below.
            SHistoryIssue made = IssueOfPlate(QStringLiteral("横浜 %1").arg(QLatin1String(issue.pszAs)), 0);
            made.strIssuedAs = QString::fromLatin1(issue.pszAs);
            made.strTarget = QString::fromUtf8(issue.pszTarget);
            // Long enough to need two lines in its column.
            made.strVehicleName =
                QStringLiteral("エスティーラ ハイブリッド ツーリング スペシャル エディション");
            ASSERT_TRUE(store.Record(made));
        }
    }
    WithHistory(
        [&](CHistoryDlg* pDlg)
        {
            auto* pList = pDlg->findChild<QTableView*>(QStringLiteral("historyList"));
            QStringList arrShown;
            // The list shows the last recorded first. Prepending turns the four rows round again,
            // so arrShown follows kIssues.
            for (int i = 0; i < 4; ++i)
                arrShown.prepend(Cell(pList, i, 7));
            // A printer is shown by its name as given. For a PDF and an import only the file name
            // is left of the path.
            EXPECT_EQ(arrShown,
                      (QStringList{QStringLiteral("印刷 (事務所のプリンタ)"),
                                   QStringLiteral("PDF保存 (報告 品川.pdf)"),
                                   QStringLiteral("取込 (scan-0001.xml)"), QStringLiteral("印刷")}));
            // 診断日 in the form of 発行日時.
            EXPECT_EQ(Cell(pList, 0, 1), QStringLiteral("2024/11/01 09:15"));
            // The time of issue is the moment the test ran, so only its form can be checked.
            const QRegularExpression form(QStringLiteral("^\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d$"));
            EXPECT_TRUE(form.match(Cell(pList, 0, 0)).hasMatch()) << Cell(pList, 0, 0).toStdString();

            // Every row one line high, the long vehicle name too.
            const int nLine = pList->fontMetrics().lineSpacing();
            // Less than two text lines leaves room for a row's padding but not for a wrapped
            // second line.
            for (int i = 0; i < pList->model()->rowCount(); ++i)
                EXPECT_LT(pList->rowHeight(i), 2 * nLine) << i;
            EXPECT_FALSE(pList->wordWrap());
            // Shows that the name really is too wide for its column. Otherwise the row heights
            // above would prove nothing about long texts.
            EXPECT_GT(pList->fontMetrics().horizontalAdvance(Cell(pList, 0, 5)), pList->columnWidth(5));
        });
}

// Tab goes from control to control in the order they stand on the screen, leaving the list
// at once; the arrow keys move inside the list.
TEST_F(HistoryDialogTest, TabWalksTheControlsInScreenOrderAndArrowsMoveInTheList)
{
    WithHistory(
        [&](CHistoryDlg* pDlg)
        {
            auto* pList = pDlg->findChild<QTableView*>(QStringLiteral("historyList"));
            QStringList arrWalk;
            // Same as the first stop, so the first pass has nothing to compare with and skips the
            // position check.
            QWidget* pLast = QApplication::focusWidget();
            // Ends when the focus is back in the search field, where it also starts, hence the
            // exception for i == 0. The limit of 12 is above the seven stops expected, so a ring
            // that misses the search field ends too.
            for (int i = 0;
                 i < 12 && (i == 0 || QApplication::focusWidget()->objectName() != u"historySearch"); ++i)
            {
                QWidget* pFocus = QApplication::focusWidget();
                arrWalk.append(pFocus->objectName());
                // Right of the last control on its row, or on a row below it.
                const QRect rectLast(pLast->mapTo(pDlg, QPoint(0, 0)), pLast->size());
                // Both rectangles are in the window's coordinates, as the controls may sit in
                // different parent widgets.
                const QRect rectNext(pFocus->mapTo(pDlg, QPoint(0, 0)), pFocus->size());
                if (pFocus != pLast)
                {
                    // The top edge is enough for a lower row. On the same row the next control has
                    // to begin to the right of where the last one ends, so overlapping controls
                    // fail.
                    EXPECT_TRUE(rectNext.top() >= rectLast.bottom() || rectNext.left() > rectLast.right())
                        << pLast->objectName().toStdString() << " -> " << pFocus->objectName().toStdString();
                }
                pLast = pFocus;
                QTest::keyClick(pFocus, Qt::Key_Tab);
            }
            // The list appears once: Tab leaves it at the first press instead of going from cell
            // to cell.
            EXPECT_EQ(arrWalk,
                      (QStringList{QStringLiteral("historySearch"), QStringLiteral("historyList"),
                                   QStringLiteral("historyPreview"), QStringLiteral("historyCompare"),
                                   QStringLiteral("historyLoadVehicle"), QStringLiteral("historySaveFile"),
                                   QStringLiteral("historyClose")}));

            pList->setFocus();
            ASSERT_EQ(pList->currentIndex().row(), 0);
            QTest::keyClick(pList, Qt::Key_Down);
            EXPECT_EQ(pList->currentIndex().row(), 1);
            EXPECT_EQ(QApplication::focusWidget(), pList);
            // Right moves along the row and must not leave the list.
            QTest::keyClick(pList, Qt::Key_Right);
            EXPECT_EQ(QApplication::focusWidget(), pList);
            // Shift+Tab leaves the list at once too, back to the control before it.
            QTest::keyClick(pList, Qt::Key_Backtab);
            EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("historySearch"));
        });
}

TEST_F(HistoryDialogTest, SearchClearButtonIsHeardByWhatItDoes)
{
    WithHistory(
        [&](CHistoryDlg* pDlg)
        {
            auto* pSearch = pDlg->findChild<QLineEdit*>(QStringLiteral("historySearch"));
            // Some text is needed first, both to give the clear button something to clear and to
            // narrow the list.
            QTest::keyClicks(pSearch, QStringLiteral("56"));
            ASSERT_EQ(pDlg->Rows().size(), 1);
            // The clear button is a child that QLineEdit makes itself and has no name to search
            // for, so it is found by its type. There must be exactly one, or the wrong button
            // might be tested.
            const QList<QToolButton*> arrButtons = pSearch->findChildren<QToolButton*>();
            ASSERT_EQ(arrButtons.size(), 1);
            QAccessibleInterface* pIface = QAccessible::queryAccessibleInterface(arrButtons[0]);
            ASSERT_NE(pIface, nullptr);
            EXPECT_EQ(pIface->text(QAccessible::Name), QStringLiteral("検索をクリア"));
            QTest::mouseClick(arrButtons[0], Qt::LeftButton);
            // The click empties the field and the list has to follow, back to the fixture's four
            // scans.
            EXPECT_EQ(pDlg->Rows().size(), 4);
        });
}

// At 50 scans and more the time axis keeps dates, as many as fit without touching.
TEST(CodeBarsWidgetTest, DatesStayUnderTheBarsWhateverTheirNumber)
{
    for (int nBars : {3, 50, 200})
    {
        SCOPED_TRACE(nBars);
        // Not shown: the labels are worked out from the widget's size and font alone, which is why
        // the size is set first.
        CCodeBarsWidget bars;
        bars.resize(400, 130);
        QList<CCodeBarsWidget::SBar> arrBars;
        // One bar a day from 1 January 2024, with 0 to 4 codes in turn and none selected.
        for (int i = 0; i < nBars; ++i)
            arrBars.append(
                {QDateTime(QDate(2024, 1, 1), QTime(9, 0)).addDays(i).toString(Qt::ISODate), i % 5, false});
        bars.SetBars(arrBars);
        const QList<CCodeBarsWidget::SDateLabel> arrLabels = bars.DateLabels();
        // With 3 bars at least 3 labels, which means each bar has its own; with 50 or 200 there
        // are fewer labels than bars, but still 3 or more.
        ASSERT_GE(arrLabels.size(), std::min(nBars, 3));
        EXPECT_EQ(arrLabels[0].nBar, 0);
        EXPECT_EQ(arrLabels[0].strText, QStringLiteral("2024/01/01"));
        for (int i = 0; i < arrLabels.size(); ++i)
        {
            const CCodeBarsWidget::SDateLabel& label = arrLabels[i];
            EXPECT_GE(label.nLeft, 0);
            EXPECT_LE(label.nLeft + label.nWidth, bars.width());
            // The place kept for a label must hold its whole text. Otherwise the distance checked
            // below would not keep the drawn dates apart.
            EXPECT_GE(label.nWidth, bars.fontMetrics().horizontalAdvance(label.strText));
            if (i > 0)
            {
                // Strictly greater, so neighbouring labels do not even touch.
                EXPECT_GT(label.nLeft, arrLabels[i - 1].nLeft + arrLabels[i - 1].nWidth) << i;
            }
        }
        if (nBars == 3)
        {
            EXPECT_EQ(arrLabels.size(), 3);
        }
    }
}

// The window fits the screen it opens on, 閉じる in sight, at each scale on small and large
// screens; each case in a program of its own, as the scale is read at start.
TEST(HistoryWindowFitTest, FitsTheScreenAtEachScale)
{
    QTemporaryDir dir;
    // The sizes are those of the screen before scaling. At scale 2, a screen of 1366 by 768 leaves
    // the window 683 by 384 units, the tightest case here.
    const struct
    {
        const char* pszScale;
        int nWidth;
        int nHeight;
    } kScreens[] = {
        {"1", 1366, 768}, {"1.5", 1366, 768},  {"2", 1366, 768},  {"1", 1600, 900},
        {"2", 1600, 900}, {"1.5", 1920, 1080}, {"2", 1920, 1080}, {"2", 2560, 1440},
    };
    for (const auto& screen : kScreens)
    {
        const QString strCase = QStringLiteral("%1x%2 at %3")
                                    .arg(screen.nWidth)
                                    .arg(screen.nHeight)
                                    .arg(QLatin1String(screen.pszScale));
        SCOPED_TRACE(strCase.toStdString());
        const QString strConfig = dir.filePath(QStringLiteral("screen.json"));
        // The same file is written anew for each case. RunProcess has returned with the earlier
        // result by then, so that program is done with it.
        WriteFile(strConfig,
                  QStringLiteral("{\"screens\": [{\"name\": \"main\", \"x\": 0, \"y\": 0, \"width\": %1, "
                                 "\"height\": %2, \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}")
                      .arg(screen.nWidth)
                      .arg(screen.nHeight)
                      .toUtf8());
        // Named from the program's working folder: Qt splits the platform's arguments at
        // colons, and a Windows path has one after its drive.
        SProcessPlace place;
        // The configuration file is named without its folder below, so the program has to start in
        // this one to find it.
        place.strWorkDir = dir.path();
        place.env.insert(QStringLiteral("QT_QPA_PLATFORM"),
                         QStringLiteral("offscreen:configfile=") + QFileInfo(strConfig).fileName());
        // Qt reads the scale when the application starts, so it is passed in the environment of
        // the new process.
        place.env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(screen.pszScale));
        const SProcessResult result =
            RunProcess(QStringLiteral(KARVELLO_HISTORY_FIT_CHECK), {}, 60000, place);
        // The program gives its verdict as exit code, 0 for a window that fits. What it printed is
        // added to the failure, as nothing else of that process is seen here.
        EXPECT_EQ(result.nExit, 0) << result.strOut.toStdString() << result.strErr.toStdString();
    }
}
