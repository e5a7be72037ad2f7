/*
 * Ties each text of a record to its outbox key, store column and struct members in one constant
 * table, and builds the search rules on it. HistorySearchTexts reduces a record to one normalised
 * text per search, HistoryNeedlesOf reduces a query to the parts wanted, and HistoryMatches
 * compares the two. Both sides must go through HistorySearchText, or texts that should be equal
 * would stop matching.
 */
#include "HistoryFields.h"

#include "HistoryStore.h"

#include <algorithm>

namespace
{
using E = EHistorySearch;

// A new field changes the size here and in HistoryFields. An entry left out at the end would be
// zero-filled, and the loops over the table would use its null member pointers.
const std::array<SHistoryField, 16> kFields = {{
    {"customer", false, "customer", &SHistoryIssue::strCustomerName, &SHistoryRow::strCustomerName,
     E::kCustomer},
    {"vehicleMaker", false, "vehicle_maker", &SHistoryIssue::strVehicleMaker, &SHistoryRow::strVehicleMaker,
     E::kMaker},
    {"vehicleName", false, "vehicle_name", &SHistoryIssue::strVehicleName, &SHistoryRow::strVehicleName,
     E::kNone},
    {"plate", false, "plate", &SHistoryIssue::strRegistrationNumber, &SHistoryRow::strRegistrationNumber,
     E::kPlate},
    {"chassis", false, "chassis", &SHistoryIssue::strChassisNumber, &SHistoryRow::strChassisNumber, E::kNone},
    {"model", false, "model", &SHistoryIssue::strVehicleModel, &SHistoryRow::strVehicleModel, E::kNone},
    {"creationDate", true, "diagnosis_date", &SHistoryIssue::strCreationDate, &SHistoryRow::strDiagnosisDate,
     E::kNone},
    {"vin", true, "vin", &SHistoryIssue::strVIN, &SHistoryRow::strVIN, E::kVin},
    // The maker the file names first, then the one typed.
    {"manufacturer", true, "manufacturer", &SHistoryIssue::strManufacturer, &SHistoryRow::strManufacturer,
     E::kMaker},
    {"issuedAs", false, "issued_as", &SHistoryIssue::strIssuedAs, &SHistoryRow::strIssuedAs, E::kNone},
    {"target", false, "target", &SHistoryIssue::strTarget, &SHistoryRow::strTarget, E::kNone},
    {"login", false, "login", &SHistoryIssue::strLogin, &SHistoryRow::strLogin, E::kNone},
    {"host", false, "host", &SHistoryIssue::strHost, &SHistoryRow::strHost, E::kNone},
    {"company", false, "company", &SHistoryIssue::strCompany, &SHistoryRow::strCompany, E::kNone},
    {"eventId", false, "event_id", &SHistoryIssue::strEventId, nullptr, E::kNone},
    {"fileName", false, "file_name", &SHistoryIssue::strFileName, &SHistoryRow::strFileName, E::kNone},
}};

// Indexed by the value of EHistorySearch, so the order must follow the enum.
const char* const kSearchColumns[kHistorySearchCount] = {"plate", "vin", "customer", "maker"};

// Apart two texts of one search column; dropped from what is typed.
const QChar kSeparator(0x1f);

// The long-vowel mark is not listed because it belongs to ordinary words; HistorySearchText drops
// it between digits only.
bool IsHyphen(char16_t ch)
{
    switch (ch)
    {
    case u'-':
    case 0x2010: // hyphen
    case 0x2011: // non-breaking hyphen
    case 0x2012: // figure dash
    case 0x2013: // en dash
    case 0x2212: // minus sign
    case 0xFF0D: // full-width hyphen-minus (NFKC makes it "-" already)
        return true;
    default:
        return false;
    }
}

bool IsAsciiDigit(QChar ch)
{
    return ch >= u'0' && ch <= u'9';
}
} // namespace

const std::array<SHistoryField, 16>& HistoryFields()
{
    return kFields;
}

QString HistorySearchText(const QString& strText)
{
    // NFKC comes first so that the tests below see one form of each character. "Ａｂ－12 ー 34" folds
    // to "ab-12 ー 34", loses its hyphen and spaces to give "ab12ー34", and ends as "ab1234".
    const QString strFolded = strText.normalized(QString::NormalizationForm_KC).toCaseFolded();
    // The second loop over this text runs from the end, so a removal shifts only characters
    // already looked at. In "1ーー2" neither mark has a digit on both sides, so both stay.
    QString strOut;
    strOut.reserve(strFolded.size());
    for (const QChar ch : strFolded)
        if (!ch.isSpace() && ch.category() != QChar::Other_Control && !IsHyphen(ch.unicode()))
            strOut.append(ch);
    // "12ー34": the long-vowel mark typed for a hyphen. Between the digits as they stand
    // once the spaces are gone, so that "12 ー 34" reads the same.
    for (qsizetype i = strOut.size() - 2; i > 0; --i)
        if (strOut[i] == QChar(0x30FC) && IsAsciiDigit(strOut[i - 1]) && IsAsciiDigit(strOut[i + 1]))
            strOut.remove(i, 1);
    return strOut.isNull() ? QStringLiteral("") : strOut;
}

std::array<QString, kHistorySearchCount> HistorySearchTexts(const SHistoryIssue& issue)
{
    std::array<QString, kHistorySearchCount> arrTexts;
    // Set even when the first field is empty, so the separator still goes in. Makers "abc" and
    // "def" are joined with it between them, and "cd" finds neither.
    std::array<bool, kHistorySearchCount> arrUsed{};
    for (const SHistoryField& field : kFields)
    {
        if (field.eSearch == E::kNone)
            continue;
        const auto n = static_cast<size_t>(field.eSearch);
        if (arrUsed[n])
            arrTexts[n] += kSeparator;
        arrUsed[n] = true;
        arrTexts[n] += HistorySearchText(issue.*field.pIssue);
    }
    for (QString& str : arrTexts)
        if (str.isNull())
            str = QStringLiteral("");
    return arrTexts;
}

// Must not be given kNone: its value -1 would index before the array.
const char* HistorySearchColumn(EHistorySearch eSearch)
{
    return kSearchColumns[static_cast<int>(eSearch)];
}

// Judges the normalised parts, so a query of only spaces or hyphens is empty too, and
// HistoryMatches then accepts every record.
bool SHistoryNeedles::IsEmpty() const
{
    for (const QString& str : arrPart)
        if (!str.isEmpty())
            return false;
    return strAny.isEmpty() && strVehicle.isEmpty();
}

SHistoryNeedles HistoryNeedlesOf(const SHistoryQuery& query)
{
    SHistoryNeedles needles;
    needles.arrPart[static_cast<int>(E::kPlate)] = HistorySearchText(query.strPlate);
    needles.arrPart[static_cast<int>(E::kVin)] = HistorySearchText(query.strVIN);
    needles.arrPart[static_cast<int>(E::kCustomer)] = HistorySearchText(query.strCustomer);
    needles.arrPart[static_cast<int>(E::kMaker)] = HistorySearchText(query.strMaker);
    needles.strAny = HistorySearchText(query.strAny);
    needles.strVehicle = HistorySearchText(query.strVehicleKey);
    return needles;
}

bool HistoryMatches(const std::array<QString, kHistorySearchCount>& arrTexts, const QString& strVehicleNorm,
                    const SHistoryNeedles& needles)
{
    // An empty part needs no test here, since every string contains the empty one.
    for (int i = 0; i < kHistorySearchCount; ++i)
        if (!arrTexts[i].contains(needles.arrPart[i]))
            return false;
    if (!needles.strAny.isEmpty() &&
        std::none_of(arrTexts.begin(), arrTexts.end(),
                     [&](const QString& strText) { return strText.contains(needles.strAny); }))
        return false;
    // The vehicle is compared whole, unlike the parts: "ab12" does not find "ab123".
    return needles.strVehicle.isEmpty() || strVehicleNorm == needles.strVehicle;
}
