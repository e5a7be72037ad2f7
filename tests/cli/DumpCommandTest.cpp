/*
 * Runs karvello-report dump on diagnosis, vehicle and company files and checks the JSON it prints.
 * Input is a stored file or one written on the spot; RunTool runs the tool, and stdout is parsed
 * and compared by key. Besides the values read, the JSON tells how far reading got and which
 * elements a save would drop. A load that fails gives status 1 with JSON still on stdout, wrong
 * usage status 2 with stdout empty.
 */
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "ToolRun.h"

namespace
{
TEST(DumpCommand, DiagnosisAsJson)
{
    const SProcessResult run = RunTool({"dump", "diagnosis", KARVELLO_DOCUMENTS_DATA "/diagnosis-basic.xml"});
    ASSERT_EQ(run.nExit, 0) << run.strErr.toStdString();
    const QJsonObject json = QJsonDocument::fromJson(run.strOut.toUtf8()).object();
    EXPECT_TRUE(json["ok"].toBool());
    EXPECT_EQ(json["creationDate"].toString(), "2019-03-05T09:07:00");
    const QJsonArray arrSystems = json["systems"].toArray();
    ASSERT_EQ(arrSystems.size(), 2);
    // Array positions count from 0 but the file numbers its codes from 1, so dtcs[1] is the one
    // with no 2.
    const QJsonObject dtc =
        arrSystems[0].toObject()["diagnoses"].toArray()[0].toObject()["dtcs"].toArray()[1].toObject();
    EXPECT_EQ(dtc["code"].toString(), "P0200");
    EXPECT_EQ(dtc["description"].toString(), QStringLiteral("インジェクタ回路"));
    EXPECT_EQ(dtc["no"].toInt(), 2);
}

// Whether the whole file was read, where reading stopped, and what a save would not
// write back, for each kind of file.
TEST(DumpCommand, TellsWhereReadingStoppedAndWhatIsNotKept)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct
    {
        const char* pszKind;
        QByteArray data;
        QJsonObject expected; // the keys checked
    } arrCases[] = {
        {"diagnosis", "<DiagnosticReport>\n<Systems>\n<Sys",
         QJsonObject{{"readEnd", QJsonObject{{"line", 3}, {"column", 1}}}}},
        {"company", "<CompanyInfo>\n<Name>N</Name>\n<Memo>m</Memo>\n</CompanyInfo>\n",
         QJsonObject{{"complete", true},
                     {"notKept", QJsonArray{QJsonObject{{"element", "Memo"}, {"line", 3}}}}}},
        {"vehicle", "<VehicleInfo><CustomerName>c</CustomerName></VehicleInfo>",
         QJsonObject{{"complete", true}, {"notKept", QJsonArray{}}}},
        {"vehicle", "<VehicleInfo>\n  <CustomerName>c</Cust",
         QJsonObject{{"readEnd", QJsonObject{{"line", 2}, {"column", 18}}}}},
    };
    for (const auto& c : arrCases)
    {
        const QString strFile = dir.filePath("f");
        QFile file(strFile);
        // The cases share one path: Truncate drops the content of the case before, and close
        // writes the buffer out before the tool reads the file.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.data);
        file.close();
        const SProcessResult run = RunTool({"dump", c.pszKind, strFile});
        const QJsonObject json = QJsonDocument::fromJson(run.strOut.toUtf8()).object();
        for (auto it = c.expected.begin(); it != c.expected.end(); ++it)
            EXPECT_EQ(json[it.key()], it.value()) << c.pszKind << " " << c.data.constData() << "\n"
                                                  << run.strOut.toStdString();
        // Exactly one of the two keys is present: a file was read whole or has a place where
        // reading ended.
        EXPECT_EQ(json.contains("complete"), !json.contains("readEnd"));
    }
}

TEST(DumpCommand, FailedLoadExitsWithOne)
{
    QTemporaryDir dir;
    const SProcessResult run = RunTool({"dump", "vehicle", dir.filePath("absent.vix")});
    EXPECT_EQ(run.nExit, 1);
    const QJsonObject json = QJsonDocument::fromJson(run.strOut.toUtf8()).object();
    EXPECT_FALSE(json["ok"].toBool());
    // The fields are printed even when the file could not be loaded. The key is checked in the
    // very spelling the tool prints.
    EXPECT_TRUE(json.contains("VehicleChasisNumber"));
}

TEST(DumpCommand, WrongUsageExitsWithTwoAndSaysWhy)
{
    // An unknown kind, a missing file name, an unknown command and no arguments at all.
    const QList<QStringList> arrCalls = {
        {"dump", "invoice", "x.xml"}, {"dump", "company"}, {"frobnicate"}, {}};
    for (const QStringList& arrArgs : arrCalls)
    {
        const SProcessResult run = RunTool(arrArgs);
        EXPECT_EQ(run.nExit, 2) << arrArgs.join(' ').toStdString();
        EXPECT_FALSE(run.strErr.isEmpty());
        EXPECT_TRUE(run.strOut.isEmpty());
    }
    const SProcessResult help = RunTool({"dump", "--help"});
    EXPECT_EQ(help.nExit, 0);
    EXPECT_TRUE(help.strOut.contains("diagnosis|vehicle|company"));
}
} // namespace
