#include "CommandArgs.h"
#include "Commands.h"

#include "CompanyInfoPlace.h"
#include "CompanyLogo.h"
#include "FileSave.h"
#include "PlaceNames.h"
#include "StringTable.h"
#include "XmlDocCompanyInfo.h"
#include "XmlDocVehicleInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <span>

#include <sys/stat.h>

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

const char* const kSetUsageText =
    "usage: karvello-report set [--force] vehicle|company FILE NAME=VALUE...\n"
    "       karvello-report set [--force] company --user|--site NAME=VALUE...\n"
    "Sets the named fields of a vehicle file or a company file (CompanyInfo.cix) and saves\n"
    "it the way the program does. FILE is read first when it exists (the other fields\n"
    "stay as they are), made new otherwise. NAME is the field's element name in the file:\n"
    "  vehicle: CustomerName VehicleMaker VehicleName VehicleRegistrationNumber\n"
    "           VehicleChasisNumber VehicleModel\n"
    "  company: Name Person ZipCode Address Tel Fax EMail Tester\n"
    "           Logo=@IMAGE reads the logo from a PNG or JPEG file (scaled down to at most\n"
    "           1024 pixels on its longer side); Logo= removes it\n"
    "  --user  in place of FILE: your own company file, {set-user-company}; its folder is made,\n"
    "          private to you, and a new one starts from the site default\n"
    "  --site  in place of FILE: the default of every user without a file of their own,\n"
    "          {set-site-company}, readable by everyone\n"
    "A FILE whose reading stops before its end (damaged XML, a wrong encoding), or that holds\n"
    "what a save would not write back (an element the record does not know, a value with an\n"
    "element or a comment inside, a logo that does not decode), is not saved, as that would\n"
    "be lost; the message names the element and its line.\n"
    "  --force  save it all the same, keeping the old bytes first as FILE.damaged\n"
    "           (or in {damaged-folder})\n"
    "Exit status: 0 saved, 1 not saved (FILE is left as it was), 2 on wrong usage.\n";

// The usage with the places spelled as on this platform.
const char* SetUsage()
{
    static const QByteArray s_usage = SpellPlaces(QString::fromUtf8(kSetUsageText)).toUtf8();
    return s_usage.constData();
}

// Where set saves, and what it makes on the way.
struct SSetTarget
{
    QString strPath;
    mode_t nFolderMode = 0; // 0: the folder must already be there
    bool bShared = false;   // a site-wide default that every user reads
    // Where a new file takes its other fields from: the user's own file starts from the
    // site default, as it does in the company dialog.
    QString strStartFrom;
};

// The target named on the command line: a file, or --user / --site for the company file.
SSetTarget ResolveTarget(const QString& strArg)
{
    if (strArg == u"--site")
        return {SiteCompanyInfoFile(), 0755, true, {}};
    // The user's own file, also named by its path, is made as the company dialog makes it.
    const QString strUser = UserCompanyInfoFile();
    if (strArg == u"--user" ||
        QDir::cleanPath(QFileInfo(strArg).absoluteFilePath()) == QDir::cleanPath(strUser))
        return {strUser, 0700, false, SiteCompanyInfoFile()};
    return {strArg, 0, false, {}};
}

template <typename TDoc> QString KeyList(std::span<const SRecordKey<TDoc>> arrKeys)
{
    QStringList arrNames;
    for (const SRecordKey<TDoc>& key : arrKeys)
        arrNames.append(QString::fromUtf16(key.pszKey));
    return arrNames.join(QStringLiteral(", "));
}

template <typename TDoc> using TFieldValues = QList<std::pair<QString TDoc::*, QString>>;

// The NAME=VALUE assignments as fields and values; the exit status of a wrong usage when
// one is not such an assignment, otherwise -1.
template <typename TDoc>
int ParseAssignments(const QString& strKind, const QStringList& arrAssignments,
                     std::span<const SRecordKey<TDoc>> arrKeys, TFieldValues<TDoc>* pValues)
{
    TFieldValues<TDoc>& arrValues = *pValues;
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
            return RefuseUsage(nEquals > 0
                                   ? QStringLiteral("set: unknown %1 field '%2' (valid: %3)")
                                         .arg(strKind, strKey, KeyList(arrKeys))
                                   : QStringLiteral("set: '%1' is not NAME=VALUE (valid names for %2: %3)")
                                         .arg(strAssignment, strKind, KeyList(arrKeys)),
                               SetUsage());
        }
        arrValues.append({pKey->pMember, strAssignment.mid(nEquals + 1)});
    }
    return -1;
}

template <typename TDoc>
int SetFields(const QString& strKind, const SSetTarget& target, const TFieldValues<TDoc>& arrValues,
              int nSaveFailed, bool bForce, const std::function<void(TDoc&)>& fnApply = {})
{
    const QString& strPath = target.strPath;
    if (target.nFolderMode != 0 && !CreateFolderOfFile(strPath, target.nFolderMode))
    {
        PrintError(QStringLiteral("%1 (%2: %3)")
                       .arg(LoadString(nSaveFailed), QFileInfo(strPath).absolutePath(),
                            QString::fromLocal8Bit(std::strerror(errno))));
        return 1;
    }
    TDoc doc;
    doc.m_strFilePath = strPath;
    bool bNew = false;
    QString strRefused; // why the change left the file as it was
    // Read, changed and written under the file's lock: another save in between would
    // otherwise be lost, or lose this one.
    const auto fnChange = [&](ERecordFile eFile)
    {
        bNew = eFile == ERecordFile::Missing;
        if (bNew && !target.strStartFrom.isEmpty() && QFileInfo::exists(target.strStartFrom))
        {
            doc.m_strFilePath = target.strStartFrom;
            doc.Load(); // what could be read, as the dialog shows it
            doc.m_strFilePath = strPath;
        }
        // A file that is there but does not load would lose what it holds.
        if (eFile == ERecordFile::Unreadable || eFile == ERecordFile::NotARecord)
        {
            strRefused = QStringLiteral("%1 (%2: not a readable %3 file; left unchanged)")
                             .arg(LoadString(nSaveFailed), strPath, strKind);
            return false;
        }
        // A file that stopped loading half-way would lose all after the stop.
        if (eFile == ERecordFile::Loaded && !doc.m_readEnd.bReachedEnd && !bForce)
        {
            strRefused = LoadString(nSaveFailed) + u' ' +
                         LoadString(StringId::MsgReadStopped)
                             .arg(strPath)
                             .arg(doc.m_readEnd.nLine)
                             .arg(doc.m_readEnd.nColumn);
            return false;
        }
        if (eFile == ERecordFile::Loaded && !doc.m_arrNotKept.isEmpty() && !bForce)
        {
            QStringList arrPlaces;
            for (const SXmlNotKept& notKept : doc.m_arrNotKept)
                arrPlaces.append(
                    LoadString(StringId::TextNotKeptPlace).arg(notKept.strElement).arg(notKept.nLine));
            strRefused = LoadString(nSaveFailed) + u' ' +
                         LoadString(StringId::MsgNotKept).arg(strPath, arrPlaces.join(QStringLiteral("、")));
            return false;
        }
        for (const auto& [pMember, strValue] : arrValues)
            doc.*pMember = strValue;
        if (fnApply)
            fnApply(doc);
        return true;
    };
    const bool bSaved = doc.Modify(fnChange);
    const SSaveReport& report = LastSaveReport();
    if (!report.strKeptCopy.isEmpty())
        PrintError(LoadString(StringId::MsgDamagedCopyKept).arg(report.strKeptCopy));
    if (!bSaved)
    {
        const QString strReason = SaveFailureReason();
        // The copy of the old bytes could not be made: the folder it needed is the news.
        const QString strWhere = report.strCopyFolder.isEmpty() ? strPath : report.strCopyFolder;
        if (report.nError == kSaveDeclined)
            PrintError(strRefused);
        else
            PrintError(strReason.isEmpty()
                           ? QStringLiteral("%1 (%2)").arg(LoadString(nSaveFailed), strWhere)
                           : QStringLiteral("%1 (%2: %3)").arg(LoadString(nSaveFailed), strWhere, strReason));
        return 1;
    }
    // Every user reads the site default, whatever umask its maker had.
    if (target.bShared && bNew)
        QFile::setPermissions(strPath,
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    return 0;
}
} // namespace

int RunSet(const QStringList& arrArgs)
{
    if (AnswerHelp(arrArgs, SetUsage()))
        return 0;
    QStringList arrRest = arrArgs;
    // An assignment always holds '=', so the option cannot be taken for one.
    const bool bForce = arrRest.removeAll(QStringLiteral("--force")) > 0;
    if (arrRest.size() < 3)
        return RefuseUsage(QStringLiteral("set: a kind, a file and at least one NAME=VALUE are needed"),
                           SetUsage());
    const QString& strKind = arrRest[0];
    const SSetTarget target = ResolveTarget(arrRest[1]);
    const QStringList arrAssignments = arrRest.mid(2);
    if (strKind == u"vehicle")
    {
        if (arrRest[1] == u"--user" || arrRest[1] == u"--site")
            return RefuseUsage(LoadString(StringId::MsgSetPlaceCompanyOnly), SetUsage());
        TFieldValues<CXmlDocVehicleInfo> arrValues;
        if (const int nExit =
                ParseAssignments<CXmlDocVehicleInfo>(strKind, arrAssignments, s_arrVehicleKeys, &arrValues);
            nExit >= 0)
            return nExit;
        return SetFields<CXmlDocVehicleInfo>(strKind, target, arrValues, StringId::MsgVehicleSaveFailed,
                                             bForce);
    }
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
                return RefuseUsage(
                    QStringLiteral("set: Logo takes @IMAGE (a PNG or JPEG file) or nothing, not '%1'")
                        .arg(strValue),
                    SetUsage());
            logo = strValue.mid(1);
        }
        // Every assignment is checked, then the image is read, before the file is touched:
        // a wrong usage is told as such, also beside an image that cannot be read.
        TFieldValues<CXmlDocCompanyInfo> arrValues;
        if (const int nExit =
                ParseAssignments<CXmlDocCompanyInfo>(strKind, arrTexts, s_arrCompanyKeys, &arrValues);
            nExit >= 0)
            return nExit;
        CXmlDocCompanyInfo image;
        QString strError;
        if (logo && !logo->isEmpty() && !SetLogoFile(image, *logo, &strError))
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
        return SetFields<CXmlDocCompanyInfo>(strKind, target, arrValues, StringId::MsgCompanySaveFailed,
                                             bForce, fnLogo);
    }
    return RefuseUsage(QStringLiteral("set: unknown kind '%1' (use vehicle or company)").arg(strKind),
                       SetUsage());
}
