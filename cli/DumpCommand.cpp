/*
 * Loads one file as the kind of document named on the command line and prints what the loader
 * holds as JSON on stdout. RunDump picks one of three converters; each loads its document, reports
 * success through pbOk and builds the object whatever the outcome. A failed load therefore still
 * prints the values as they stand, with "ok": false and exit status 1, while wrong usage prints no
 * JSON and gives 2. AddReadEnd completes each object with how far the reading got.
 */
#include "CommandArgs.h"
#include "Commands.h"

#include "XmlDocCompanyInfo.h"
#include "XmlDocDtc.h"
#include "XmlDocVehicleInfo.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace
{
// Whether the load read the file to its end ("complete") or where it stopped
// ("readEnd"), and for a record what a save would not write back ("notKept").
void AddReadEnd(QJsonObject& json, const SXmlReadEnd& end)
{
    // Exactly one of the two keys is written, so a reader can test for "complete" without looking
    // at its value.
    if (end.bReachedEnd)
        json.insert(QStringLiteral("complete"), true);
    else
        json.insert(QStringLiteral("readEnd"), QJsonObject{{"line", end.nLine}, {"column", end.nColumn}});
}

// For the two kinds that keep such a list. "notKept" is written even when empty, so an empty array
// says that nothing would be lost, where a diagnosis has no such key at all.
void AddReadEnd(QJsonObject& json, const SXmlReadEnd& end, const QList<SXmlNotKept>& arrNotKept)
{
    AddReadEnd(json, end);
    QJsonArray arr;
    for (const SXmlNotKept& notKept : arrNotKept)
        arr.append(QJsonObject{{"element", notKept.strElement}, {"line", notKept.nLine}});
    json.insert(QStringLiteral("notKept"), arr);
}

QJsonObject DiagnosisToJson(const QString& strPath, bool* pbOk)
{
    CXmlDocDtc doc(strPath);
    *pbOk = doc.Load();
    QJsonArray arrSystems;
    for (const CXmlSystem& system : doc.m_arrSystem)
    {
        QJsonArray arrDiagnoses;
        for (const CXmlDiagnosis& diagnosis : system.m_arrDiagnosis)
        {
            QJsonArray arrDtcs;
            for (const CXmlDtc& dtc : diagnosis.m_arrDtc)
            {
                arrDtcs.append(QJsonObject{{"no", dtc.m_nNo},
                                           {"type", dtc.m_strType},
                                           {"code", dtc.m_strCode},
                                           {"description", dtc.m_strDescription}});
            }
            // The "count" is taken from m_nCount and not worked out from the list, so the output
            // shows the number the document holds.
            arrDiagnoses.append(
                QJsonObject{{"no", diagnosis.m_nNo}, {"count", diagnosis.m_nCount}, {"dtcs", arrDtcs}});
        }
        arrSystems.append(QJsonObject{{"name", system.m_strName}, {"diagnoses", arrDiagnoses}});
    }
    QJsonObject json{{"ok", *pbOk},
                     {"creationDate", doc.m_strCreationDate},
                     {"manufacturer", doc.m_strManufacturer},
                     {"vin", doc.m_strVIN},
                     {"systems", arrSystems}};
    AddReadEnd(json, doc.m_readEnd);
    return json;
}

// The keys are part of the output's format, the spelling VehicleChasisNumber included; renaming
// one changes what a script reading the dump finds.
QJsonObject VehicleToJson(const QString& strPath, bool* pbOk)
{
    CXmlDocVehicleInfo doc(strPath);
    *pbOk = doc.Load();
    QJsonObject json{{"ok", *pbOk},
                     {"CustomerName", doc.m_strCustomerName},
                     {"VehicleMaker", doc.m_strVehicleMaker},
                     {"VehicleName", doc.m_strVehicleName},
                     {"VehicleRegistrationNumber", doc.m_strRegistrationNumber},
                     {"VehicleChasisNumber", doc.m_strChassisNumber},
                     {"VehicleModel", doc.m_strVehicleModel}};
    AddReadEnd(json, doc.m_readEnd, doc.m_arrNotKept);
    return json;
}

QJsonObject CompanyToJson(const QString& strPath, bool* pbOk)
{
    // This document gets its path through the field, which has to be set before Load.
    CXmlDocCompanyInfo doc;
    doc.m_strFilePath = strPath;
    *pbOk = doc.Load();
    QJsonObject json{{"ok", *pbOk},
                     {"Name", doc.m_strName},
                     {"Person", doc.m_strPerson},
                     {"ZipCode", doc.m_strZipCode},
                     {"Address", doc.m_strAddress},
                     {"Tel", doc.m_strTel},
                     {"Fax", doc.m_strFax},
                     {"EMail", doc.m_strEMail},
                     {"Tester", doc.m_strTester}};
    // Gives the logo's size in place of its image; without a logo the key is missing, not null.
    if (doc.HasLogo())
        json.insert(QStringLiteral("Logo"),
                    QJsonObject{{"width", doc.LogoSize().width()}, {"height", doc.LogoSize().height()}});
    AddReadEnd(json, doc.m_readEnd, doc.m_arrNotKept);
    return json;
}

const char* const kDumpUsage =
    "usage: karvello-report dump diagnosis|vehicle|company FILE\n"
    "Loads FILE as the named kind of document and prints it as JSON: beside the values,\n"
    "\"complete\": true when the whole file was read, else \"readEnd\" with the line and\n"
    "column where reading stopped; for a vehicle or company file, \"notKept\" lists what a\n"
    "save would not write back (element and line).\n"
    "Exit status: 0 when the load succeeded, 1 when it failed, 2 on wrong usage.\n";
} // namespace

int RunDump(const QStringList& arrArgs)
{
    // Comes before the count, so that a lone --help is answered and not refused as a missing file.
    if (AnswerHelp(arrArgs, kDumpUsage))
        return 0;
    if (arrArgs.size() != 2)
        return RefuseUsage(arrArgs.size() < 2 ? QStringLiteral("dump: a kind and a file are needed")
                                              : QStringLiteral("dump: too many arguments"),
                           kDumpUsage);
    const QString& strKind = arrArgs[0];
    const QString& strPath = arrArgs[1];
    bool bOk = false;
    QJsonObject json;
    if (strKind == u"diagnosis")
        json = DiagnosisToJson(strPath, &bOk);
    else if (strKind == u"vehicle")
        json = VehicleToJson(strPath, &bOk);
    else if (strKind == u"company")
        json = CompanyToJson(strPath, &bOk);
    else
    {
        PrintError(
            QStringLiteral("dump: unknown kind '%1' (use diagnosis, vehicle or company)").arg(strKind));
        return 2;
    }
    // Printed for a failed load too; the exit status and "ok" carry the same bOk.
    const QByteArray out = QJsonDocument(json).toJson(QJsonDocument::Indented);
    std::fwrite(out.constData(), 1, out.size(), stdout);
    return bOk ? 0 : 1;
}
