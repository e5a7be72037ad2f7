#include "StringTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "FileBytes.h"
#include "ToolRun.h"

#include <QProcess>

#include <cerrno>
#include <chrono>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// The file as the program reads it, through `dump`.
QJsonObject Dumped(const QString& strKind, const QString& strPath)
{
    const SProcessResult run = RunTool({"dump", strKind, strPath});
    EXPECT_EQ(run.nExit, 0) << run.strErr.toStdString();
    return QJsonDocument::fromJson(run.strOut.toUtf8()).object();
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

    QList<QStringList> arrCalls = {
        {"set", Kind(), File(), Key() + "=x", "Unknown=y"},
        {"set", Kind(), File(), "NoEqualsSign"},
        {"set", Kind(), File(), "=value"},
        {"set", Kind(), File()},
        {"set", "invoice", File(), Key() + "=x"},
    };
    // The wrong assignment is told as such, not hidden behind an image that cannot be read.
    if (Kind() == u"company")
        arrCalls.append({"set", Kind(), File(), "Logo=@" + m_dir.filePath("missing.png"), "Unknown=y"});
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
        const SProcessResult run =
            RunProcess(QStringLiteral("sh"), {QStringLiteral("-c"), strScript, ReportToolPath()});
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
                         [](const testing::TestParamInfo<SSetKind>& caseInfo)
                         { return caseInfo.param.pszKind; });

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

// --user and --site: the files the installed programs read, made with their folders. The
// user's own file named by its path is made the same way; another missing folder is not.
struct SPlaceCase
{
    const char* pszName;
    const char* pszTarget;     // argument after "company"; "@user" is the user's file by path
    bool bSiteDefaultExists;   // a default in the second folder of XDG_CONFIG_DIRS already
    const char* pszSaved;      // where the file lands, below the temporary folder
    const char* pszMadeFolder; // a folder the save made, below the temporary folder
    unsigned nFolderMode;
    unsigned nFileMode; // 0: not checked
};

const SPlaceCase s_arrPlaceCases[] = {
    {"User", "--user", false, "config/karvello/CompanyInfo.cix", "config/karvello", 0700, 0},
    {"UserFileByPath", "@user", false, "config/karvello/CompanyInfo.cix", "config", 0700, 0},
    // A new file of the user's own starts from the site default, as in the company dialog.
    {"UserStartsFromTheSiteDefault", "--user", true, "config/karvello/CompanyInfo.cix", "config/karvello",
     0700, 0},
    {"NewSiteDefault", "--site", false, "xdg-a/karvello/CompanyInfo.cix", "xdg-a/karvello", 0755, 0644},
    // The default that users read now is the one that changes.
    {"ExistingSiteDefault", "--site", true, "xdg-b/karvello/CompanyInfo.cix", nullptr, 0, 0},
};

TEST(SetCommandPlace, UserAndSiteFilesAreMadeWhereTheProgramsReadThem)
{
    for (const SPlaceCase& c : s_arrPlaceCases)
    {
        SCOPED_TRACE(c.pszName);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        SProcessPlace place;
        place.env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
        place.env.insert("XDG_CONFIG_DIRS", dir.filePath("xdg-a") + ':' + dir.filePath("xdg-b"));
        const QString strSiteB = dir.filePath("xdg-b/karvello/CompanyInfo.cix");
        if (c.bSiteDefaultExists)
        {
            ASSERT_TRUE(QDir().mkpath(dir.filePath("xdg-b/karvello")));
            ASSERT_EQ(RunTool({"set", "company", strSiteB, "Name=old", "Tel=kept"}).nExit, 0);
        }
        const QString strTarget = QString::fromUtf8(c.pszTarget) == u"@user"
                                      ? dir.filePath("config/karvello/CompanyInfo.cix")
                                      : QString::fromUtf8(c.pszTarget);

        // Root's umask may be strict; the site default must still reach every user.
        const mode_t nOldMask = ::umask(077);
        const SProcessResult run = RunTool({"set", "company", strTarget, "Name=新しい名前"}, place);
        ::umask(nOldMask);
        ASSERT_EQ(run.nExit, 0) << run.strErr.toStdString();

        const QString strSaved = dir.filePath(QString::fromUtf8(c.pszSaved));
        const QJsonObject json = Dumped("company", strSaved);
        EXPECT_EQ(json["Name"].toString(), QStringLiteral("新しい名前"));
        if (c.bSiteDefaultExists)
        {
            EXPECT_EQ(json["Tel"].toString(), "kept");
        }
        EXPECT_EQ(QFileInfo::exists(dir.filePath("xdg-a/karvello/CompanyInfo.cix")),
                  strSaved.endsWith("xdg-a/karvello/CompanyInfo.cix"));
        if (c.bSiteDefaultExists && strSaved != strSiteB)
        {
            EXPECT_EQ(Dumped("company", strSiteB)["Name"].toString(), "old");
        }
        struct stat st
        {
        };
        if (c.pszMadeFolder)
        {
            ASSERT_EQ(
                ::stat(QFile::encodeName(dir.filePath(QString::fromUtf8(c.pszMadeFolder))).constData(), &st),
                0);
            EXPECT_EQ(st.st_mode & 07777, c.nFolderMode);
        }
        if (c.nFileMode)
        {
            ASSERT_EQ(::stat(QFile::encodeName(strSaved).constData(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, c.nFileMode);
        }
    }
}

TEST(SetCommandPlace, UserAndSiteAreForCompanyFilesOnly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SProcessPlace place;
    place.env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    place.env.insert("XDG_CONFIG_DIRS", dir.filePath("xdg"));
    for (const char* pszTarget : {"--user", "--site"})
    {
        const SProcessResult run = RunTool({"set", "vehicle", pszTarget, "CustomerName=x"}, place);
        EXPECT_EQ(run.nExit, 2) << pszTarget;
        EXPECT_TRUE(run.strErr.contains(LoadString(StringId::MsgSetPlaceCompanyOnly)))
            << run.strErr.toStdString();
    }
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

// A folder that cannot be made is a refused save that says which folder and why.
TEST(SetCommandPlace, FolderThatCannotBeMadeIsNamed)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile blocker(dir.filePath("config"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    SProcessPlace place;
    place.env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    place.env.insert("LC_ALL", "C"); // the system's reason in the words compared below
    const SProcessResult run = RunTool({"set", "company", "--user", "Name=x"}, place);
    EXPECT_EQ(run.nExit, 1);
    EXPECT_TRUE(run.strErr.contains(LoadString(StringId::MsgCompanySaveFailed))) << run.strErr.toStdString();
    EXPECT_TRUE(run.strErr.contains(dir.filePath("config/karvello"))) << run.strErr.toStdString();
    EXPECT_TRUE(run.strErr.contains(QString::fromLocal8Bit(std::strerror(ENOTDIR))))
        << run.strErr.toStdString();
}

// A file that holds what a save would not write back, or that a killed save in place cut
// short, is refused without --force, naming what would be lost and where; --force saves
// it, keeping the old bytes first.
TEST(SetCommandRefuses, WhatASaveWouldLoseUnlessForced)
{
    const struct
    {
        const char* pszName;
        const char* pszKind;
        QByteArray data;
        const char* pszTold; // in the message
    } arrCases[] = {
        {"unknown element", "vehicle",
         "<VehicleInfo>\n  <CustomerName>c</CustomerName>\n  <Memo>keep</Memo>\n</VehicleInfo>\n",
         "Memo 要素、3 行目"},
        {"value split by a comment", "company",
         "<CompanyInfo>\n  <Name>AB<!-- c -->CD</Name>\n</CompanyInfo>\n", "Name 要素、2 行目"},
        {"logo that does not decode", "company",
         "<CompanyInfo>\n  <Name>N</Name>\n\n  <Logo>iVBOR*w0KGgo=</Logo>\n</CompanyInfo>\n",
         "Logo 要素、4 行目"},
        {"cut short by a kill", "company",
         QByteArray("<CompanyInfo>\n  <Name>new</Na") + QByteArray(64, '\0'), "2 行目"},
    };
    for (const auto& c : arrCases)
    {
        SCOPED_TRACE(c.pszName);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString strFile = dir.filePath("f");
        WriteFile(strFile, c.data);
        const QString strKey = QString::fromUtf8(c.pszKind) == u"vehicle" ? "VehicleModel" : "Tel";
        SProcessResult run = RunTool({"set", c.pszKind, strFile, strKey + "=1"});
        EXPECT_EQ(run.nExit, 1);
        EXPECT_TRUE(run.strErr.contains(QString::fromUtf8(c.pszTold))) << run.strErr.toStdString();
        EXPECT_TRUE(run.strErr.contains(strFile)) << run.strErr.toStdString();
        EXPECT_EQ(ReadAll(strFile), c.data);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"f"});

        run = RunTool({"set", "--force", c.pszKind, strFile, strKey + "=1"});
        EXPECT_EQ(run.nExit, 0) << run.strErr.toStdString();
        EXPECT_EQ(ReadAll(strFile + ".damaged"), c.data);
        EXPECT_EQ(Dumped(c.pszKind, strFile)[strKey].toString(), "1");
    }
}

// Where the copy of the old bytes can be made neither beside the file nor in the data
// folder, --force fails, naming the folder that could not be made and why.
TEST(SetCommandRefuses, CopyFolderThatCannotBeMadeIsNamed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0); // the clerk may not add files
    const QString strFile = dir.filePath("c.cix");
    const QByteArray damaged = "<CompanyInfo><Name>cut";
    WriteFile(strFile, damaged);
    ASSERT_EQ(::chmod(QFile::encodeName(strFile).constData(), 0666), 0);
    WriteFile(dir.filePath("data"), "a file where the data folder should be");
    SProcessPlace place;
    place.env.insert("XDG_DATA_HOME", dir.filePath("data"));
    place.env.insert("LC_ALL", "C");
    const SProcessResult run = RunProcess("setpriv",
                                          {"--reuid=4002", "--regid=4002", "--clear-groups", ReportToolPath(),
                                           "set", "--force", "company", strFile, "Tel=1"},
                                          60000, place);
    EXPECT_EQ(run.nExit, 1);
    EXPECT_TRUE(run.strErr.contains(dir.filePath("data/karvello/damaged") + ": " +
                                    QString::fromLocal8Bit(std::strerror(ENOTDIR))))
        << run.strErr.toStdString();
    EXPECT_EQ(ReadAll(strFile), damaged);
}

// Two runs that set different fields of one file at the same moment both stay, round
// after round, also when neither finds the file: each reads, changes and writes under
// the file's lock.
TEST(SetCommandAtOnce, DifferentFieldsBothStay)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString strFile = dir.filePath("f.cix");
    for (int nRound = 0; nRound < 50; ++nRound)
    {
        // Every other round the two make the file: the one that comes second sets its field
        // in what the first made.
        if (nRound % 2 == 0)
            ASSERT_EQ(RunTool({"set", "company", strFile, "Name=start", "Tel=start"}).nExit, 0);
        else
            ASSERT_TRUE(QFile::remove(strFile));
        const QString strRound = QString::number(nRound);
        QProcess first;
        QProcess second;
        first.start(ReportToolPath(), {"set", "company", strFile, "Name=A" + strRound});
        second.start(ReportToolPath(), {"set", "company", strFile, "Tel=B" + strRound});
        ASSERT_TRUE(first.waitForFinished(30000) && second.waitForFinished(30000));
        ASSERT_EQ(first.exitCode(), 0) << first.readAllStandardError().toStdString();
        ASSERT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
        const QJsonObject json = Dumped("company", strFile);
        ASSERT_EQ(json["Name"].toString(), "A" + strRound) << "round " << nRound;
        ASSERT_EQ(json["Tel"].toString(), "B" + strRound) << "round " << nRound;
    }
}

// A lock another save holds is waited for once, 10 seconds in all; then the run fails
// with the reason and the file stays as it was.
TEST(SetCommandAtOnce, HeldLockIsWaitedForOnce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString strFile = dir.filePath("f.cix");
    ASSERT_EQ(RunTool({"set", "company", strFile, "Name=old"}).nExit, 0);
    const QByteArray before = ReadAll(strFile);
    const int fd = ::open(QFile::encodeName(strFile).constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    struct flock lock
    {
    };
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &lock), 0);

    const auto start = std::chrono::steady_clock::now();
    const SProcessResult run = RunTool({"set", "company", strFile, "Name=new"});
    const auto waited = std::chrono::steady_clock::now() - start;
    ::close(fd);
    EXPECT_EQ(run.nExit, 1);
    EXPECT_TRUE(run.strErr.contains(LoadString(StringId::MsgCompanySaveFailed))) << run.strErr.toStdString();
    EXPECT_TRUE(run.strErr.contains(LoadString(StringId::TextFileBusy))) << run.strErr.toStdString();
    EXPECT_GE(waited, std::chrono::seconds(10));
    EXPECT_LT(waited, std::chrono::seconds(15)) << "waited twice";
    EXPECT_EQ(ReadAll(strFile), before);
}
} // namespace
