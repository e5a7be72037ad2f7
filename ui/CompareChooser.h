#pragma once

#include "HistoryStore.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <memory>

class CFileChooser;
class CMessageSink;
struct SReportInput;
class QTemporaryDir;
class QTreeWidget;

// The choice 比較... offers when the history holds earlier scans of the vehicle: those
// scans, newest first, then ファイルを選択.... The newest scan is selected, so that Enter
// compares with it.
class CCompareChooserDlg : public QDialog
{
public:
    explicit CCompareChooserDlg(QList<SHistoryRow> arrScans, QWidget* pParent = nullptr);

    // The scan chosen, or null for ファイルを選択....
    const SHistoryRow* ChosenScan() const;

private:
    QList<SHistoryRow> m_arrScans;
    QTreeWidget* m_pList = nullptr;
};

// Where 比較... takes its before file from: one of the vehicle's earlier scans in the
// history (the rule of "karvello-report compare --previous"), written out for the
// comparison, or the file chooser. Without a history, or with no earlier scan in it, the
// file chooser opens at once, as it did before there was a history.
class CBeforeFileChooser
{
public:
    CBeforeFileChooser();
    ~CBeforeFileChooser();

    // The before file for the report of the input, the shown one being the after file;
    // pStore may be null. False when the user cancelled, or when the chosen scan could
    // not be read back (then said).
    bool Choose(QWidget* pParent, const SReportInput& input, CHistoryStore* pStore, CFileChooser& files,
                CMessageSink& messages, QString* pstrPath);

private:
    // The stored scans written out: a comparison reads its before file again when its
    // PDF is saved, so they stay as long as the preview.
    std::unique_ptr<QTemporaryDir> m_pDir;
};
