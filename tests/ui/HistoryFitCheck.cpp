// Opens 「診断履歴」 over a small history on the screen that QT_QPA_PLATFORM and QT_SCALE_FACTOR
// give, and says whether the window fits it with 閉じる in sight. Exit 0 when it fits, 1 when
// not (the reason on stdout). With a file name argument, the window's picture is saved there.
#include "DialogBuilder.h"
#include "HistoryDlg.h"
#include "HistoryStore.h"
#include "KarvelloApp.h"
#include "ReportState.h"

#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QUuid>

#include <cstdio>

// Returns 2, apart from the two codes above, when the store does not open or the window is never
// exposed, so a failed setup cannot be taken for a window that does not fit.
int main(int argc, char** argv)
{
    QTemporaryDir dirHome;
    // Set before the application object exists, so that paths looked up under the user's data
    // folder land in the temporary one from the start.
    qputenv("XDG_DATA_HOME", QFile::encodeName(dirHome.path()));
    CKarvelloApp app(argc, argv);
    InstallDialogFontSubstitutions();
    QTextStream out(stdout);

    CHistoryStore store;
    if (!store.Open(ParseHistoryAddress(dirHome.filePath(QStringLiteral("history.sqlite")), false)))
    {
        out << "store: " << store.LastError() << Qt::endl;
        return 2;
    }
    // One car's 60 scans, a week apart: the chart's time axis at its fullest.
    for (int i = 0; i < 60; ++i)
    {
        // Scan i is dated 7 * i days after 2024-01-08; the last, i = 59, falls 413 days later, on
        // 2025-02-24.
        const QString strDate =
            QDateTime(QDate(2024, 1, 8), QTime(9, 15, 40)).addDays(7 * i).toString(Qt::ISODate);
        SHistoryIssue issue;
        issue.data = "<Report><CreationDate>" + strDate.toLatin1() + "</CreationDate></Report>";
        issue.strCreationDate = strDate;
        issue.strVIN = QStringLiteral("JTDKB20U000001234");
        issue.strRegistrationNumber = QStringLiteral("品川 300 あ 12-34");
        issue.strCustomerName = QStringLiteral("山田 太郎");
        issue.strVehicleMaker = QStringLiteral("ミツハシ自動車");
        issue.strVehicleName = QStringLiteral("エスティーラ ハイブリッド ツーリング");
        issue.strVehicleModel = QStringLiteral("DAA-AHR20W");
        issue.nCodes = i % 6;
        issue.strIssuedAs = i % 2 ? QStringLiteral("print") : QStringLiteral("pdf");
        issue.strTarget = i % 2 ? QStringLiteral("office") : QStringLiteral("/home/clerk/品川1234.pdf");
        // Issue times run oldest first, from 60 hours ago for i = 0 to one hour ago for i = 59, so
        // none lies in the future.
        issue.issuedAt = QDateTime::currentDateTimeUtc().addSecs(-3600 * (60 - i));
        issue.strEventId = QUuid::createUuid().toString();
        store.Record(issue);
    }

    CReportState mainState;
    CHistoryDlg dlg(store, mainState);
    dlg.show();
    // The geometry read below is settled only once the window is really on the screen.
    if (!QTest::qWaitForWindowExposed(&dlg))
    {
        out << "window not shown" << Qt::endl;
        return 2;
    }
    const QRect rectScreen = dlg.screen()->availableGeometry();
    auto* pClose = dlg.findChild<QPushButton*>(QStringLiteral("historyClose"));
    const QRect rectClose = pClose ? QRect(pClose->mapToGlobal(QPoint(0, 0)), pClose->size()) : QRect();
    out << "screen " << rectScreen.width() << 'x' << rectScreen.height() << " window "
        << dlg.frameGeometry().width() << 'x' << dlg.frameGeometry().height() << " at "
        << dlg.frameGeometry().x() << ',' << dlg.frameGeometry().y() << " minimum "
        << dlg.minimumSizeHint().width() << 'x' << dlg.minimumSizeHint().height() << Qt::endl;
    // Saved before the checks, so there is a picture of a window that does not fit too.
    if (argc > 1)
        dlg.grab().save(QString::fromLocal8Bit(argv[1]));

    bool bFits = true;
    // Prints each failure and goes on, so one run gives all the reasons; once false, bFits stays
    // false.
    const auto Check = [&](bool bOk, const char* pszWhat)
    {
        if (!bOk)
            out << "does not fit: " << pszWhat << Qt::endl;
        bFits = bFits && bOk;
    };
    Check(rectScreen.contains(dlg.frameGeometry()), "the window is larger than the screen or off it");
    // A window can be squeezed into the screen while its layout needs more room, which the check
    // of the frame alone would miss.
    Check(dlg.minimumSizeHint().width() <= rectScreen.width() &&
              dlg.minimumSizeHint().height() <= rectScreen.height(),
          "the window asks for more than the screen");
    // isVisible() stays true for a button clipped by its window, so its rectangle must lie inside
    // both the screen and the dialog.
    Check(pClose && pClose->isVisible() && rectScreen.contains(rectClose) &&
              dlg.rect().contains(QRect(pClose->mapTo(&dlg, QPoint(0, 0)), pClose->size())),
          "閉じる is not in sight");
    return bFits ? 0 : 1;
}
