#pragma once

#include "HistoryStore.h"

#include <QAbstractTableModel>
#include <QFont>
#include <QList>

// When an issue was recorded, in the user's local time, to the minute.
QString HistoryIssuedText(const SHistoryRow& row);
// The diagnosis date in the same form as the time of issue; the file's own text when it does
// not read as a date.
QString HistoryDiagnosisDateText(const SHistoryRow& row);
// How the report was issued, in words: 印刷 (queue), PDF保存 (file), 取込 (file).
QString HistoryIssuedAsText(const SHistoryRow& row);

// The rows of 「診断履歴」's list. Texts are made only for the rows the view asks for, so a
// new search costs one reset whatever the number of rows.
class CHistoryListModel : public QAbstractTableModel
{
public:
    enum EColumn
    {
        kIssued,
        kDiagnosisDate,
        kCustomer,
        kPlate,
        kVin,
        kVehicle,
        kCodes,
        kIssuedAs,
        kColumnCount
    };

    explicit CHistoryListModel(QObject* pParent = nullptr);

    void SetRows(QList<SHistoryRow> arrRows);
    // The list's font in italics, for the records still waiting in the outbox.
    void SetPendingFont(const QFont& font) { m_fontPending = font; }
    const QList<SHistoryRow>& Rows() const { return m_arrRows; }
    // The text shown in a cell.
    QString Text(int nRow, int nColumn) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int nRole = Qt::DisplayRole) const override;
    QVariant headerData(int nSection, Qt::Orientation eOrientation,
                        int nRole = Qt::DisplayRole) const override;

private:
    QList<SHistoryRow> m_arrRows;
    QFont m_fontPending;
};
