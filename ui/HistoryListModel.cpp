/*
 * Turns recorded reports into the cells of a table. A new set of rows replaces the old one in a
 * single model reset, and after that nothing is formatted until the view asks for a cell. Such a
 * request goes through data() to Text(), which picks the row's field by column and leaves dates
 * and the manner of issue to the free functions above it. A stored value that cannot be
 * interpreted is shown as it was recorded instead of being dropped.
 */
#include "HistoryListModel.h"

#include "StringTable.h"

#include <QFileInfo>

namespace
{
// One pattern for both date columns, so that they line up: 5 March 2024, 9:07 gives "2024/03/05
// 09:07". HH is the 24-hour clock.
const QString& ListTimeFormat()
{
    static const QString s_strFormat = QStringLiteral("yyyy/MM/dd HH:mm");
    return s_strFormat;
}
} // namespace

QString HistoryIssuedText(const SHistoryRow& row)
{
    // A stored time that carries a zone is moved to the user's: "2024-03-05T00:07:00Z" shows as
    // 09:07 where local time is nine hours ahead. Text that does not parse is returned unchanged.
    const QDateTime time = QDateTime::fromString(row.strIssuedAt, Qt::ISODateWithMs);
    return time.isValid() ? time.toLocalTime().toString(ListTimeFormat()) : row.strIssuedAt;
}

QString HistoryDiagnosisDateText(const SHistoryRow& row)
{
    // The tester's clock, as the report prints it: no time zone to convert from.
    const QDateTime time = QDateTime::fromString(HistoryDateKey(row.strDiagnosisDate), Qt::ISODate);
    return time.isValid() ? time.toString(ListTimeFormat()) : row.strDiagnosisDate;
}

QString HistoryIssuedAsText(const SHistoryRow& row)
{
    // Zero stands for a kind not known here: its stored word is then shown itself, and its target
    // is not cut to a file name.
    int nWord = 0;
    QString strTarget = row.strTarget;
    if (row.strIssuedAs == u"print")
        nWord = StringId::TextIssuedPrint;
    else if (row.strIssuedAs == u"pdf")
        nWord = StringId::TextIssuedPdf;
    else if (row.strIssuedAs == u"import")
        nWord = StringId::TextIssuedImport;
    // The file's name says which one; its folder is rarely of use in a list.
    if (nWord == StringId::TextIssuedPdf || nWord == StringId::TextIssuedImport)
        strTarget = QFileInfo(strTarget).fileName();
    const QString strWord = nWord ? LoadString(nWord) : row.strIssuedAs;
    // Both texts go in through one arg() call. With chained calls, a file name containing "%1" or
    // "%2" would itself be taken for a place to fill.
    return strTarget.isEmpty() ? strWord : LoadString(StringId::TextIssuedWithTarget).arg(strWord, strTarget);
}

CHistoryListModel::CHistoryListModel(QObject* pParent) : QAbstractTableModel(pParent) {}

void CHistoryListModel::SetRows(QList<SHistoryRow> arrRows)
{
    // The swap must stay between these two calls: views drop their indexes, and with them the
    // selection, and ask for the row count again.
    beginResetModel();
    m_arrRows = std::move(arrRows);
    endResetModel();
}

QString CHistoryListModel::Text(int nRow, int nColumn) const
{
    // Callers may pass any row number; one outside the list gives an empty text, as an unknown
    // column does below.
    if (nRow < 0 || nRow >= m_arrRows.size())
        return {};
    const SHistoryRow& row = m_arrRows[nRow];
    switch (nColumn)
    {
    case kIssued:
        return row.bPending ? LoadString(StringId::TextHistoryPending) + u' ' + HistoryIssuedText(row)
                            : HistoryIssuedText(row);
    case kDiagnosisDate:
        return HistoryDiagnosisDateText(row);
    case kCustomer:
        return row.strCustomerName;
    case kPlate:
        return row.strRegistrationNumber;
    case kVin:
        return row.strVIN;
    case kVehicle:
        return row.VehicleText();
    case kCodes:
        return QString::number(row.nCodes);
    case kIssuedAs:
        return HistoryIssuedAsText(row);
    default:
        return {};
    }
}

int CHistoryListModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells have no children in a flat table.
    return parent.isValid() ? 0 : static_cast<int>(m_arrRows.size());
}

int CHistoryListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant CHistoryListModel::data(const QModelIndex& index, int nRole) const
{
    if (!index.isValid() || index.row() >= m_arrRows.size())
        return {};
    switch (nRole)
    {
    case Qt::DisplayRole:
        return Text(index.row(), index.column());
    case Qt::ToolTipRole:
        // A text cut short to keep the row on one line is read whole here.
        if (index.column() == kCustomer || index.column() == kVehicle || index.column() == kIssuedAs ||
            index.column() == kDiagnosisDate)
            return Text(index.row(), index.column());
        return {};
    case Qt::FontRole:
        // An empty variant leaves the choice to the view, which then uses its own font.
        return m_arrRows[index.row()].bPending ? QVariant(m_fontPending) : QVariant();
    case Qt::TextAlignmentRole:
        if (index.column() == kCodes)
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    default:
        return {};
    }
}

QVariant CHistoryListModel::headerData(int nSection, Qt::Orientation eOrientation, int nRole) const
{
    if (eOrientation != Qt::Horizontal || nRole != Qt::DisplayRole)
        return QAbstractTableModel::headerData(nSection, eOrientation, nRole);
    // Indexed by section, so the order must follow EColumn. A column added there needs its header
    // at the same position here.
    static const int s_arrHeaders[kColumnCount] = {
        StringId::HistoryColumnIssued, StringId::HistoryColumnDiagnosisDate, StringId::HistoryColumnCustomer,
        StringId::HistoryColumnPlate,  StringId::HistoryColumnVin,           StringId::HistoryColumnVehicle,
        StringId::HistoryColumnCodes,  StringId::HistoryColumnIssuedAs};
    return nSection >= 0 && nSection < kColumnCount ? LoadString(s_arrHeaders[nSection]) : QVariant();
}
