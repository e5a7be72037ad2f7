#include "StringTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "ProcessRun.h"

#include <cerrno>
#include <cstring>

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
    // The system's reason follows the program's message.
    EXPECT_TRUE(run.strErr.contains(QString::fromLocal8Bit(std::strerror(ENOENT))))
        << run.strErr.toStdString();

    ASSERT_EQ(RunTool({"set", Kind(), File(), Key() + "=kept"}).nExit, 0);
    const QByteArray stored = ReadAll(File());
    ASSERT_EQ(::chmod(QFile::encodeName(File()).constData(), 0444), 0); // refused to root too
    run = RunTool({"set", Kind(), File(), Key() + "=changed"});
    EXPECT_EQ(run.nExit, 1);
    EXPECT_TRUE(run.strErr.contains(strMessage)) << run.strErr.toStdString();
    EXPECT_TRUE(run.strErr.contains(QString::fromLocal8Bit(std::strerror(EACCES))))
        << run.strErr.toStdString();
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

// A file whose reading stops half-way is not saved over: what follows the damage would
// be lost. The message names the file and the line; --force saves, keeping the old bytes.
TEST_P(SetCommand, DamagedFileIsRefusedUnlessForced)
{
    const QByteArray root = Kind() == u"vehicle" ? "VehicleInfo" : "CompanyInfo";
    // Saved as Shift_JIS while it still declares UTF-8.
    const QByteArray damaged = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root + ">\n  <" +
                               Key().toUtf8() + ">first</" + Key().toUtf8() + ">\n  <" + OtherKey().toUtf8() +
                               ">\x93\x8c\x8b\x9e</" + OtherKey().toUtf8() + ">\n</" + root + ">\n";
    {
        QFile f(File());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(damaged);
    }
    ASSERT_EQ(::chmod(QFile::encodeName(File()).constData(), 0640), 0);

    SProcessResult run = RunTool({"set", Kind(), File(), Key() + "=second"});
    EXPECT_EQ(run.nExit, 1);
    EXPECT_TRUE(run.strErr.contains(File())) << run.strErr.toStdString();
    EXPECT_TRUE(run.strErr.contains(QStringLiteral("4 行目"))) << run.strErr.toStdString();
    EXPECT_EQ(ReadAll(File()), damaged);
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{GetParam().pszFile});

    run = RunTool({"set", "--force", Kind(), File(), Key() + "=second"});
    EXPECT_EQ(run.nExit, 0) << run.strErr.toStdString();
    const QString strCopy = File() + QStringLiteral(".damaged");
    EXPECT_TRUE(run.strErr.contains(strCopy)) << run.strErr.toStdString();
    EXPECT_EQ(ReadAll(strCopy), damaged);
    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(strCopy).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    const QJsonObject json = Dumped(Kind(), File());
    EXPECT_EQ(json[Key()].toString(), "second");
    EXPECT_EQ(json[OtherKey()].toString(), "");
}

// Bytes that are not UTF-8, in any argument, are wrong usage: nothing is written.
TEST_P(SetCommand, ArgumentsThatAreNotUtf8AreWrongUsage)
{
    ASSERT_EQ(RunTool({"set", Kind(), File(), Key() + "=kept"}).nExit, 0);
    const QByteArray stored = ReadAll(File());
    const QString strBadFile = m_dir.filePath("bad") + QStringLiteral("\\377.x");
    const QStringList arrCalls[] = {
        {File(), Key() + QStringLiteral("=a\\377b")},
        {File(), Key() + QStringLiteral("=ok"), OtherKey() + QStringLiteral("=\\343\\201")}, // cut short
        {File(), Key() + QStringLiteral("\\377=x")},
        {strBadFile, Key() + QStringLiteral("=x")},
    };
    for (const QStringList& arrRest : arrCalls)
    {
        // The shell's printf makes the raw bytes; QProcess would send them as UTF-8.
        QString strScript = QStringLiteral("exec \"$0\" set %1").arg(Kind());
        for (const QString& strArg : arrRest)
            strScript += QStringLiteral(" \"$(printf '%1')\"").arg(strArg);
        const SProcessResult run = RunProcess(
            QStringLiteral("sh"), {QStringLiteral("-c"), strScript, QStringLiteral(KARVELLO_REPORT_EXE)});
        EXPECT_EQ(run.nExit, 2) << strScript.toStdString() << run.strErr.toStdString();
        EXPECT_TRUE(run.strErr.contains(QStringLiteral("UTF-8"))) << run.strErr.toStdString();
        EXPECT_EQ(ReadAll(File()), stored);
    }
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{GetParam().pszFile});
}

// A FIFO (or a link to one) named as the file fails at once instead of waiting for a
// writer that never comes.
TEST_P(SetCommand, FifoFailsAtOnce)
{
    const QString strFifo = m_dir.filePath("fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(strFifo).constData(), 0666), 0);
    const QString strLink = m_dir.filePath("link");
    ASSERT_EQ(::symlink("fifo", QFile::encodeName(strLink).constData()), 0);
    for (const QString& strPath : {strFifo, strLink})
    {
        SProcessResult run = RunTool({"set", Kind(), strPath, Key() + "=x"});
        EXPECT_EQ(run.nExit, 1) << run.strErr.toStdString();
        EXPECT_TRUE(run.strErr.contains(LoadString(GetParam().nSaveFailed))) << run.strErr.toStdString();
        run = RunTool({"dump", Kind(), strPath});
        EXPECT_NE(run.nExit, -1) << run.strErr.toStdString();
    }
    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(strFifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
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
