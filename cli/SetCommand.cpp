#include "Commands.h"

#include "FileSave.h"
#include "StringTable.h"
#include "XmlDocCompanyInfo.h"
#include "XmlDocVehicleInfo.h"

#include <QFileInfo>

#include <cstdio>
#include <cstring>
#include <span>

namespace
{
// A member of a record document under the element name it has in the file.
template <typename TDoc> struct SRecordKey
{
    const char16_t* pszKey;
    QString TDoc::*pMember;
};

const SRecordKey<CXmlDocVehicleInfo> s_arrVehicleKeys[] = {
    {u"CustomerName", &CXmlDocVehicleInfo::m_strCustomerName},
    {u"VehicleMaker", &CXmlDocVehicleInfo::m_strVehicleMaker},
    {u"VehicleName", &CXmlDocVehicleInfo::m_strVehicleName},
    {u"VehicleRegistrationNumber", &CXmlDocVehicleInfo::m_strRegistrationNumber},
    {u"VehicleChasisNumber", &CXmlDocVehicleInfo::m_strChassisNumber},
    {u"VehicleModel", &CXmlDocVehicleInfo::m_strVehicleModel},
};

const SRecordKey<CXmlDocCompanyInfo> s_arrCompanyKeys[] = {
    {u"Name", &CXmlDocCompanyInfo::m_strName},       {u"Person", &CXmlDocCompanyInfo::m_strPerson},
    {u"ZipCode", &CXmlDocCompanyInfo::m_strZipCode}, {u"Address", &CXmlDocCompanyInfo::m_strAddress},
    {u"Tel", &CXmlDocCompanyInfo::m_strTel},         {u"Fax", &CXmlDocCompanyInfo::m_strFax},
    {u"EMail", &CXmlDocCompanyInfo::m_strEMail},     {u"Tester", &CXmlDocCompanyInfo::m_strTester},
};

const char* const kSetUsage =
    "usage: karvello-report set [--force] vehicle|company FILE NAME=VALUE...\n"
    "Sets the named fields of a vehicle file or a company file (CompanyInfo.cix) and saves\n"
    "it the way the program does. FILE is read first when it exists (the other fields\n"
    "stay as they are), made new otherwise. NAME is the field's element name in the file:\n"
    "  vehicle: CustomerName VehicleMaker VehicleName VehicleRegistrationNumber\n"
    "           VehicleChasisNumber VehicleModel\n"
    "  company: Name Person ZipCode Address Tel Fax EMail Tester\n"
    "A FILE whose reading stops before its end (damaged XML, a wrong encoding) is not saved,\n"
    "as what follows the damage would be lost.\n"
    "  --force  save it all the same, keeping the old bytes first as FILE.damaged\n"
    "           (or in $XDG_DATA_HOME/karvello/damaged/)\n"
    "Exit status: 0 saved, 1 not saved (FILE is left as it was), 2 on wrong usage.\n";

// Why the last save failed, as the system (or the save path) gave it.
QString SaveFailureReason()
{
    const int nError = LastSaveReport().nError;
    if (nError == kSaveNotARegularFile)
        return LoadString(StringId::TextNotARegularFile);
    if (nError == kSaveLockTimedOut)
        return LoadString(StringId::TextFileBusy);
    return nError > 0 ? QString::fromLocal8Bit(std::strerror(nError)) : QString();
}

template <typename TDoc> QString KeyList(std::span<const SRecordKey<TDoc>> arrKeys)
{
    QStringList arrNames;
    for (const SRecordKey<TDoc>& key : arrKeys)
        arrNames.append(QString::fromUtf16(key.pszKey));
    return arrNames.join(QStringLiteral(", "));
}

template <typename TDoc>
int SetFields(const QString& strKind, const QString& strPath, const QStringList& arrAssignments,
              std::span<const SRecordKey<TDoc>> arrKeys, int nSaveFailed, bool bForce)
{
    // Every assignment is checked before the file is touched.
    QList<std::pair<QString TDoc::*, QString>> arrValues;
    for (const QString& strAssignment : arrAssignments)
    {
        const qsizetype nEquals = strAssignment.indexOf(u'=');
        const QString strKey = strAssignment.left(nEquals);
        const SRecordKey<TDoc>* pKey = nullptr;
        for (const SRecordKey<TDoc>& key : arrKeys)
        {
            if (nEquals > 0 && strKey == key.pszKey)
                pKey = &key;
        }
        if (!pKey)
        {
            PrintError(nEquals > 0 ? QStringLiteral("set: unknown %1 field '%2' (valid: %3)")
                                         .arg(strKind, strKey, KeyList(arrKeys))
                                   : QStringLiteral("set: '%1' is not NAME=VALUE (valid names for %2: %3)")
                                         .arg(strAssignment, strKind, KeyList(arrKeys)));
            std::fputs(kSetUsage, stderr);
            return 2;
        }
        arrValues.append({pKey->pMember, strAssignment.mid(nEquals + 1)});
    }

    TDoc doc;
    doc.m_strFilePath = strPath;
    // A file that is there but does not load would lose what it holds: it stays as it is.
    const bool bExists = QFileInfo::exists(strPath);
    if (bExists && !doc.Load())
    {
        PrintError(QStringLiteral("%1 (%2: not a readable %3 file; left unchanged)")
                       .arg(LoadString(nSaveFailed), strPath, strKind));
        return 1;
    }
    // A file that stopped loading half-way would lose all after the stop.
    if (bExists && !doc.m_readEnd.bReachedEnd && !bForce)
    {
        const QString strWhere = LoadString(StringId::MsgReadStopped)
                                     .arg(strPath)
                                     .arg(doc.m_readEnd.nLine)
                                     .arg(doc.m_readEnd.nColumn);
        PrintError(LoadString(nSaveFailed) + u' ' + strWhere);
        return 1;
    }
    for (const auto& [pMember, strValue] : arrValues)
        doc.*pMember = strValue;
    const bool bSaved = doc.Save();
    if (!LastSaveReport().strKeptCopy.isEmpty())
        PrintError(LoadString(StringId::MsgDamagedCopyKept).arg(LastSaveReport().strKeptCopy));
    if (!bSaved)
    {
        const QString strReason = SaveFailureReason();
        PrintError(strReason.isEmpty()
                       ? QStringLiteral("%1 (%2)").arg(LoadString(nSaveFailed), strPath)
                       : QStringLiteral("%1 (%2: %3)").arg(LoadString(nSaveFailed), strPath, strReason));
        return 1;
    }
    return 0;
}
} // namespace

int RunSet(const QStringList& arrArgs)
{
    if (arrArgs.contains(QStringLiteral("--help")) || arrArgs.contains(QStringLiteral("-h")))
    {
        std::fputs(kSetUsage, stdout);
        return 0;
    }
    QStringList arrRest = arrArgs;
    // An assignment always holds '=', so the option cannot be taken for one.
    const bool bForce = arrRest.removeAll(QStringLiteral("--force")) > 0;
    if (arrRest.size() < 3)
    {
        PrintError(QStringLiteral("set: a kind, a file and at least one NAME=VALUE are needed"));
        std::fputs(kSetUsage, stderr);
        return 2;
    }
    const QString& strKind = arrRest[0];
    const QString& strPath = arrRest[1];
    const QStringList arrAssignments = arrRest.mid(2);
    if (strKind == u"vehicle")
        return SetFields<CXmlDocVehicleInfo>(strKind, strPath, arrAssignments, s_arrVehicleKeys,
                                             StringId::MsgVehicleSaveFailed, bForce);
    if (strKind == u"company")
        return SetFields<CXmlDocCompanyInfo>(strKind, strPath, arrAssignments, s_arrCompanyKeys,
                                             StringId::MsgCompanySaveFailed, bForce);
    PrintError(QStringLiteral("set: unknown kind '%1' (use vehicle or company)").arg(strKind));
    std::fputs(kSetUsage, stderr);
    return 2;
}
