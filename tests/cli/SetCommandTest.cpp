#include "StringTable.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "ProcessRun.h"

#include <sys/stat.h>
#include <unistd.h>

namespace
{
SProcessResult RunTool(const QStringList& arrArgs)
{
    return RunProcess(QStringLiteral(KARVELLO_REPORT_EXE), arrArgs, 30000);
}

// The file as the program reads it, through `dump`.
QJsonObject Dumped(const QString& strKind, const QString& strPath)
{
    const SProcessResult run = RunTool({"dump", strKind, strPath});
    EXPECT_EQ(run.nExit, 0) << run.strErr.toStdString();
    return QJsonDocument::fromJson(run.strOut.toUtf8()).object();
}

QByteArray ReadAll(const QString& strPath)
{
    QFile f(strPath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct SSetKind
{
    const char* pszKind;
    const char* pszFile;
    const char* pszKey;      // one valid key
    const char* pszOtherKey; // another one
    int nSaveFailed;
};

void PrintTo(const SSetKind& kind, std::ostream* pOut)
{
    *pOut << kind.pszKind;
}

class SetCommand : public testing::TestWithParam<SSetKind>
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString File() const { return m_dir.filePath(QString::fromUtf8(GetParam().pszFile)); }
    QString Kind() const { return QString::fromUtf8(GetParam().pszKind); }
    QString Key() const { return QString::fromUtf8(GetParam().pszKey); }
    QString OtherKey() const { return QString::fromUtf8(GetParam().pszOtherKey); }
    QTemporaryDir m_dir;
};

// A new file, then a second call that changes one field and keeps the other.
TEST_P(SetCommand, MakesThenUpdatesTheFile)
{
    const QString strValue = QStringLiteral("  株式会社 A=B & <C>\r\n\t2行目 ");
    SProcessResult run = RunTool({"set", Kind(), File(), Key() + u'=' + strValue, OtherKey() + "=first"});
    ASSERT_EQ(run.nExit, 0) << run.strErr.toStdString();
    EXPECT_TRUE(run.strErr.isEmpty()) << run.strErr.toStdString();
    QJsonObject json = Dumped(Kind(), File());
    EXPECT_EQ(json[Key()].toString(), strValue);
    EXPECT_EQ(json[OtherKey()].toString(), "first");

    run = RunTool({"set", Kind(), File(), OtherKey() + "=second", OtherKey() + "="});
    ASSERT_EQ(run.nExit, 0) << run.strErr.toStdString();
    json = Dumped(Kind(), File());
    EXPECT_EQ(json[Key()].toString(), strValue);
    EXPECT_EQ(json[OtherKey()].toString(), ""); // the later of two assignments stands
}

// Wrong usage touches nothing and says what would be right.
TEST_P(SetCommand, WrongUsageNamesTheValidKeys)
{
    ASSERT_EQ(RunTool({"set", Kind(), File(), Key() + "=kept"}).nExit, 0);
    const QByteArray stored = ReadAll(File());

    const QList<QStringList> arrCalls = {
        {"set", Kind(), File(), Key() + "=x", "Unknown=y"},
        {"set", Kind(), File(), "NoEqualsSign"},
        {"set", Kind(), File(), "=value"},
        {"set", Kind(), File()},
        {"set", "invoice", File(), Key() + "=x"},
    };
    for (const QStringList& arrArgs : arrCalls)
    {
        const SProcessResult run = RunTool(arrArgs);
        EXPECT_EQ(run.nExit, 2) << arrArgs.join(' ').toStdString();
        EXPECT_TRUE(run.strErr.contains(Key())) << run.strErr.toStdString();
        EXPECT_TRUE(run.strOut.isEmpty());
        EXPECT_EQ(ReadAll(File()), stored);
    }
}

// A save that is refused gives the program's own message and exit status 1; a file that
// is there but is no such record is not overwritten.
TEST_P(SetCommand, RefusedSaveGivesTheProgramsMessage)
{
    const QString strMessage = LoadString(GetParam().nSaveFailed);

    SProcessResult run = RunTool({"set", Kind(), m_dir.filePath("no folder/x"), Key() + "=x"});
    EXPECT_EQ(run.nExit, 1);
    EXPECT_TRUE(run.strErr.contains(strMessage)) << run.strErr.toStdString();

    ASSERT_EQ(RunTool({"set", Kind(), File(), Key() + "=kept"}).nExit, 0);
    const QByteArray stored = ReadAll(File());
    ASSERT_EQ(::chmod(QFile::encodeName(File()).constData(), 0444), 0); // refused to root too
    run = RunTool({"set", Kind(), File(), Key() + "=changed"});
    EXPECT_EQ(run.nExit, 1);
    EXPECT_TRUE(run.strErr.contains(strMessage)) << run.strErr.toStdString();
    EXPECT_EQ(ReadAll(File()), stored);

    const QString strForeign = m_dir.filePath("foreign");
    {
        QFile f(strForeign);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<Something><Name>keep me</Name></Something>");
    }
    run = RunTool({"set", Kind(), strForeign, Key() + "=x"});
    EXPECT_EQ(run.nExit, 1);
    EXPECT_TRUE(run.strErr.contains(strMessage)) << run.strErr.toStdString();
    EXPECT_EQ(ReadAll(strForeign), "<Something><Name>keep me</Name></Something>");
}

const SSetKind s_arrSetKinds[] = {
    {"vehicle", "car.vix", "VehicleChasisNumber", "CustomerName", StringId::MsgVehicleSaveFailed},
    {"company", "CompanyInfo.cix", "Name", "Tel", StringId::MsgCompanySaveFailed},
};

INSTANTIATE_TEST_SUITE_P(Kinds, SetCommand, testing::ValuesIn(s_arrSetKinds),
                         [](const testing::TestParamInfo<SSetKind>& info) { return info.param.pszKind; });

TEST(SetCommandHelp, IsListed)
{
    const SProcessResult help = RunTool({"--help"});
    EXPECT_EQ(help.nExit, 0);
    EXPECT_TRUE(help.strOut.contains("set vehicle|company FILE NAME=VALUE...")) << help.strOut.toStdString();
    const SProcessResult setHelp = RunTool({"set", "--help"});
    EXPECT_EQ(setHelp.nExit, 0);
    EXPECT_TRUE(setHelp.strOut.contains("VehicleChasisNumber"));
    EXPECT_TRUE(setHelp.strOut.contains("Tester"));
}
} // namespace
