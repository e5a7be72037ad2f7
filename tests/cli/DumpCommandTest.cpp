#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{
struct SRun
{
    int nExit = -1;
    QByteArray out;
    QByteArray err;
};

SRun RunTool(const QStringList& arrArgs)
{
    QProcess process;
    process.start(QStringLiteral(KARVELLO_REPORT_EXE), arrArgs);
    EXPECT_TRUE(process.waitForFinished(30000));
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

TEST(DumpCommand, DiagnosisAsJson)
{
    const SRun run = RunTool({"dump", "diagnosis", KARVELLO_DOCUMENTS_DATA "/diagnosis-basic.xml"});
    ASSERT_EQ(run.nExit, 0) << run.err.constData();
    const QJsonObject json = QJsonDocument::fromJson(run.out).object();
    EXPECT_TRUE(json["ok"].toBool());
    EXPECT_EQ(json["creationDate"].toString(), "2019-03-05T09:07:00");
    const QJsonArray arrSystems = json["systems"].toArray();
    ASSERT_EQ(arrSystems.size(), 2);
    const QJsonObject dtc =
        arrSystems[0].toObject()["diagnoses"].toArray()[0].toObject()["dtcs"].toArray()[1].toObject();
    EXPECT_EQ(dtc["code"].toString(), "P0200");
    EXPECT_EQ(dtc["description"].toString(), QStringLiteral("インジェクタ回路"));
    EXPECT_EQ(dtc["no"].toInt(), 2);
}

TEST(DumpCommand, FailedLoadExitsWithOne)
{
    QTemporaryDir dir;
    const SRun run = RunTool({"dump", "vehicle", dir.filePath("absent.vix")});
    EXPECT_EQ(run.nExit, 1);
    const QJsonObject json = QJsonDocument::fromJson(run.out).object();
    EXPECT_FALSE(json["ok"].toBool());
    EXPECT_TRUE(json.contains("VehicleChasisNumber"));
}

TEST(DumpCommand, WrongUsageExitsWithTwoAndSaysWhy)
{
    const QList<QStringList> arrCalls = {
        {"dump", "invoice", "x.xml"}, {"dump", "company"}, {"frobnicate"}, {}};
    for (const QStringList& arrArgs : arrCalls)
    {
        const SRun run = RunTool(arrArgs);
        EXPECT_EQ(run.nExit, 2) << arrArgs.join(' ').toStdString();
        EXPECT_FALSE(run.err.isEmpty());
        EXPECT_TRUE(run.out.isEmpty());
    }
    const SRun help = RunTool({"dump", "--help"});
    EXPECT_EQ(help.nExit, 0);
    EXPECT_TRUE(help.out.contains("diagnosis|vehicle|company"));
}
} // namespace
