#include "Commands.h"

#include "StringTable.h"
#include "XmlDocCompanyInfo.h"
#include "XmlDocVehicleInfo.h"

#include <QFileInfo>

#include <cstdio>
#include <functional>
#include <optional>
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
    "usage: karvello-report set vehicle|company FILE NAME=VALUE...\n"
    "Sets the named fields of a vehicle file or a company file (CompanyInfo.cix) and saves\n"
    "it the way the program does. FILE is read first when it exists (the other fields\n"
    "stay as they are), made new otherwise. NAME is the field's element name in the file:\n"
    "  vehicle: CustomerName VehicleMaker VehicleName VehicleRegistrationNumber\n"
    "           VehicleChasisNumber VehicleModel\n"
    "  company: Name Person ZipCode Address Tel Fax EMail Tester\n"
    "           Logo=@IMAGE reads the logo from a PNG or JPEG file (scaled down to at most\n"
    "           1024 pixels on its longer side); Logo= removes it\n"
    "Exit status: 0 saved, 1 not saved (FILE is left as it was), 2 on wrong usage.\n";

template <typename TDoc> QString KeyList(std::span<const SRecordKey<TDoc>> arrKeys)
{
    QStringList arrNames;
    for (const SRecordKey<TDoc>& key : arrKeys)
        arrNames.append(QString::fromUtf16(key.pszKey));
    return arrNames.join(QStringLiteral(", "));
}

template <typename TDoc>
int SetFields(const QString& strKind, const QString& strPath, const QStringList& arrAssignments,
              std::span<const SRecordKey<TDoc>> arrKeys, int nSaveFailed,
              const std::function<void(TDoc&)>& fnApply = {})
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
    if (QFileInfo::exists(strPath) && !doc.Load())
    {
        PrintError(QStringLiteral("%1 (%2: not a readable %3 file; left unchanged)")
                       .arg(LoadString(nSaveFailed), strPath, strKind));
        return 1;
    }
    for (const auto& [pMember, strValue] : arrValues)
        doc.*pMember = strValue;
    if (fnApply)
        fnApply(doc);
    if (!doc.Save())
    {
        PrintError(QStringLiteral("%1 (%2)").arg(LoadString(nSaveFailed), strPath));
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
    if (arrArgs.size() < 3)
    {
        PrintError(QStringLiteral("set: a kind, a file and at least one NAME=VALUE are needed"));
        std::fputs(kSetUsage, stderr);
        return 2;
    }
    const QString& strKind = arrArgs[0];
    const QString& strPath = arrArgs[1];
    const QStringList arrAssignments = arrArgs.mid(2);
    if (strKind == u"vehicle")
        return SetFields<CXmlDocVehicleInfo>(strKind, strPath, arrAssignments, s_arrVehicleKeys,
                                             StringId::MsgVehicleSaveFailed);
    if (strKind == u"company")
    {
        // The logo is an image, not a text: Logo=@IMAGE or Logo= (none); the last one given stands.
        QStringList arrTexts;
        std::optional<QString> logo; // the image file; empty: no logo
        for (const QString& strAssignment : arrAssignments)
        {
            if (!strAssignment.startsWith(u"Logo="))
            {
                arrTexts.append(strAssignment);
                continue;
            }
            const QString strValue = strAssignment.mid(5);
            if (strValue.isEmpty())
            {
                logo = QString();
                continue;
            }
            if (!strValue.startsWith(u'@') || strValue.size() == 1)
            {
                PrintError(QStringLiteral("set: Logo takes @IMAGE (a PNG or JPEG file) or nothing, not '%1'")
                               .arg(strValue));
                std::fputs(kSetUsage, stderr);
                return 2;
            }
            logo = strValue.mid(1);
        }
        // The image is read before the file is touched.
        CXmlDocCompanyInfo image;
        QString strError;
        if (logo && !logo->isEmpty() && !image.SetLogoFile(*logo, &strError))
        {
            PrintError(
                QStringLiteral("set: cannot read the image %1 (%2); nothing changed").arg(*logo, strError));
            return 1;
        }
        std::function<void(CXmlDocCompanyInfo&)> fnLogo;
        if (logo)
        {
            fnLogo = [&image](CXmlDocCompanyInfo& doc)
            {
                if (image.HasLogo())
                    doc.SetLogoPng(image.LogoPng());
                else
                    doc.ClearLogo();
            };
        }
        return SetFields<CXmlDocCompanyInfo>(strKind, strPath, arrTexts, s_arrCompanyKeys,
                                             StringId::MsgCompanySaveFailed, fnLogo);
    }
    PrintError(QStringLiteral("set: unknown kind '%1' (use vehicle or company)").arg(strKind));
    std::fputs(kSetUsage, stderr);
    return 2;
}
