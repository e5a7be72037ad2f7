#pragma once

#include "HistoryListModel.h"
#include "HistoryOutbox.h"
#include "HistoryStore.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <QWidget>

#include <functional>
#include <memory>

class CFileChooser;
class CMessageSink;
class CReportState;
struct SReportJob;
class QLineEdit;
class QFontMetrics;
class QLabel;
class QPushButton;
class QTableView;
class CHistoryListModel;

// The fault codes of one vehicle's scans over time, one bar per scan, oldest on the left.
class CCodeBarsWidget : public QWidget
{
public:
    struct SBar
    {
        QString strDate; // the diagnosis date as the file holds it
        int nCodes = 0;
        bool bSelected = false;
    };
    explicit CCodeBarsWidget(QWidget* pParent = nullptr);
    void SetBars(QList<SBar> arrBars);
    const QList<SBar>& Bars() const { return m_arrBars; }
    // A date written under the bars: which bar's, and where (left and width).
    struct SDateLabel
    {
        int nBar = 0;
        QString strText;
        int nLeft = 0;
        int nWidth = 0;
    };
    // The dates at the present width: as many as fit side by side without touching, spread
    // evenly, the oldest always among them, none past the picture's edges.
    QList<SDateLabel> DateLabels() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* pEvent) override;

private:
    // Where bar i's slot starts, and how wide a slot is.
    double SlotWidth() const;
    int SlotLeft(int i) const;

    QList<SBar> m_arrBars;
};

// 「診断履歴」: the recorded reports, newest first, found by plate, VIN, customer or maker as
// the user types, after the records still waiting in the outbox, marked 送信待ち; the
// selected vehicle's scans as bars; the stored report in the preview, compared with the
// scan before it, its vehicle fields into the main dialog, or its diagnosis file saved
// back out byte for byte.
class CHistoryDlg : public QDialog
{
public:
    // The store is open, or could not be opened (then only waiting records show); the
    // state gives the company file and display of the reports shown in the preview.
    CHistoryDlg(CHistoryStore& store, const CReportState& mainState, QWidget* pParent = nullptr);
    ~CHistoryDlg() override;

    void SetMessageSink(CMessageSink* pMessages) { m_pMessages = pMessages; }
    void SetFileChooser(CFileChooser* pChooser) { m_pFileChooser = pChooser; }
    // Copies the six vehicle fields into the main dialog.
    void SetLoadVehicle(std::function<void(const SHistoryRow&)> fnLoad)
    {
        m_fnLoadVehicle = std::move(fnLoad);
    }
    // Opens the preview on a report job made from the history.
    void SetPreview(std::function<void(const SReportJob&)> fnPreview) { m_fnPreview = std::move(fnPreview); }

    // At most this many stored rows are listed, the newest; the list says when there are more.
    static constexpr int kListLimit = 500;

    // The rows shown, in order.
    const QList<SHistoryRow>& Rows() const;
    void Search(const QString& strText);

protected:
    void showEvent(QShowEvent* pEvent) override;

private:
    void OnSelectionChanged();
    // Widens the columns that are read whole to what the rows shown need.
    void FitColumns();
    int TextWidth(const QFontMetrics& metrics, const QString& strText);
    // No larger than the screen the window opens on, whatever the scale.
    void FitToScreen();
    void OnPreview();
    void OnComparePrevious();
    void OnLoadVehicle();
    void OnSaveFile();
    const SHistoryRow* SelectedRow() const;
    // A job for the preview: the stored report (and, with nBeforeId, compared with that
    // record), with the vehicle fields as recorded. Without input when it cannot be read.
    SReportJob MakeJob(const SHistoryRow& row, qint64 nBeforeId);
    CMessageSink& Messages();

    CHistoryStore& m_store;
    const CReportState& m_mainState;
    // The outbox as it was when the window opened: read once, not at every key.
    QList<SOutboxEntry> m_arrWaiting;
    bool m_bColumnsFitted = false;
    bool m_bSearched = false;
    QString m_strSearched;              // the text the list was found by
    QHash<QString, int> m_mapTextWidth; // in the list's font
    QLineEdit* m_pSearch = nullptr;
    QTableView* m_pList = nullptr;
    CHistoryListModel* m_pModel = nullptr;
    QLabel* m_pLimitNote = nullptr;
    CCodeBarsWidget* m_pBars = nullptr;
    QPushButton* m_pPreviewButton = nullptr;
    QPushButton* m_pCompareButton = nullptr;
    QPushButton* m_pLoadButton = nullptr;
    QPushButton* m_pSaveButton = nullptr;
    CMessageSink* m_pMessages = nullptr;
    CFileChooser* m_pFileChooser = nullptr;
    std::unique_ptr<CMessageSink> m_pOwnMessages;
    std::unique_ptr<CFileChooser> m_pOwnFileChooser;
    std::function<void(const SHistoryRow&)> m_fnLoadVehicle;
    std::function<void(const SReportJob&)> m_fnPreview;
    // Folders of the stored files written out for the preview; gone with the dialog.
    QList<std::shared_ptr<class QTemporaryDir>> m_arrTempDirs;
};
