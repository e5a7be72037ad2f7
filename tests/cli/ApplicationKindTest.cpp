// Which application object each command of karvello-report makes: a QGuiApplication
// aborts the run when its platform plugin cannot be loaded, a QCoreApplication never
// asks for one.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "ToolRun.h"

namespace
{
TEST(ApplicationKind, OnlyTheCommandsThatDrawNeedAPlatform)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SProcessPlace place;
    place.strWorkDir = dir.path();
    place.env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    place.env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    place.env.insert(QStringLiteral("XDG_CONFIG_DIRS"), dir.filePath(QStringLiteral("site")));
    place.env.remove(QStringLiteral("KARVELLO_HISTORY"));
    // compare --previous needs an earlier scan of the vehicle in the history.
    const SProcessResult import = RunTool({"history", "import", Example("compare-before.xml")}, place);
    ASSERT_EQ(import.nExit, 0) << import.strErr.toStdString();

    const QString strCompany = dir.filePath(QStringLiteral("CompanyInfo.cix"));
    const QString strVehicle = dir.filePath(QStringLiteral("car.vix"));
    ASSERT_TRUE(QFile::copy(Example("CompanyInfo.cix"), strCompany));
    ASSERT_TRUE(QFile::copy(Example("sample-vehicle.vix"), strVehicle));
    const QString strLogo = dir.filePath(QStringLiteral("logo.png"));
    QImage logo(40, 20, QImage::Format_RGB32);
    logo.fill(Qt::darkBlue);
    ASSERT_TRUE(logo.save(strLogo));

    place.env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("no-such-platform"));
    const struct
    {
        QStringList arrArgs;
        bool bDraws;
    } arrCases[] = {
        {{"--version"}, false},
        {{"--help"}, false},
        {{"render", "--help"}, false},
        {{"dump", "diagnosis", Example("sample-diagnosis.xml")}, false},
        {{"dump", "company", strCompany}, false},
        {{"set", "vehicle", strVehicle, "VehicleModel=ABC-123"}, false},
        {{"set", "company", strCompany, "Logo=@" + strLogo}, false},
        {{"compare", Example("compare-before.xml"), Example("compare-after.xml"), "--json"}, false},
        {{"compare", "--previous", Example("compare-after.xml"), "--json"}, false},
        // The converse: a command that draws does reach the platform.
        {{"render", Example("sample-diagnosis.xml"), "-o", dir.filePath(QStringLiteral("out.pdf"))}, true},
    };
    for (const auto& test : arrCases)
    {
        SCOPED_TRACE(test.arrArgs.join(u' ').toStdString());
        const SProcessResult run = RunTool(test.arrArgs, place);
        if (test.bDraws)
            EXPECT_EQ(run.nExit, -1) << run.strErr.toStdString();
        else
            EXPECT_EQ(run.nExit, 0) << run.strErr.toStdString();
    }
    // The logo went in: set read the image without a GUI application.
    const SProcessResult dump = RunTool({"dump", "company", strCompany}, place);
    EXPECT_TRUE(dump.strOut.contains(QStringLiteral("\"width\": 40"))) << dump.strOut.toStdString();
}
} // namespace
