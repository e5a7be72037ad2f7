// Saving a record file as the operating system would allow it, keeping what the file was
// (owner, group, mode, access list, links), and never leaving half a file behind.
//
// Cases that need an ordinary user run in a child process that drops root's privileges
// (the tests run as root in CI); as another user they are skipped.

#include "FileSave.h"
#include "ProcessRun.h"
#include "XmlDocCompanyInfo.h"
#include "XmlDocDtc.h"
#include "XmlDocVehicleInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "ConcurrentChanges.h"
#include "FileBytes.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// Made-up ids: nothing needs them in /etc/passwd.
constexpr uid_t kOwner = 4001;  // owns the shop's files
constexpr uid_t kClerk = 4002;  // the user who saves
constexpr gid_t kShop = 4100;   // a group both belong to
constexpr gid_t kOthers = 4200; // a group the clerk is not in

// One of the two record files, seen as a list of values in element order.
struct SRecordKind
{
    const char* pszName;
    const char* pszFile;
    bool (*pfnSave)(const QString& strPath, const QStringList& arrValues);
    bool (*pfnLoad)(const QString& strPath, QStringList* pValues);
    int nFields;
};

bool SaveVehicle(const QString& strPath, const QStringList& arr)
{
    CXmlDocVehicleInfo doc(strPath);
    doc.m_strCustomerName = arr[0];
    doc.m_strVehicleMaker = arr[1];
    doc.m_strVehicleName = arr[2];
    doc.m_strRegistrationNumber = arr[3];
    doc.m_strChassisNumber = arr[4];
    doc.m_strVehicleModel = arr[5];
    return doc.Save();
}

bool LoadVehicle(const QString& strPath, QStringList* pValues)
{
    CXmlDocVehicleInfo doc(strPath);
    const bool bOk = doc.Load();
    *pValues = {doc.m_strCustomerName,       doc.m_strVehicleMaker,  doc.m_strVehicleName,
                doc.m_strRegistrationNumber, doc.m_strChassisNumber, doc.m_strVehicleModel};
    return bOk;
}

bool SaveCompany(const QString& strPath, const QStringList& arr)
{
    CXmlDocCompanyInfo doc;
    doc.m_strFilePath = strPath;
    doc.m_strName = arr[0];
    doc.m_strPerson = arr[1];
    doc.m_strZipCode = arr[2];
    doc.m_strAddress = arr[3];
    doc.m_strTel = arr[4];
    doc.m_strFax = arr[5];
    doc.m_strEMail = arr[6];
    doc.m_strTester = arr[7];
    return doc.Save();
}

bool LoadCompany(const QString& strPath, QStringList* pValues)
{
    CXmlDocCompanyInfo doc;
    doc.m_strFilePath = strPath;
    const bool bOk = doc.Load();
    *pValues = {doc.m_strName, doc.m_strPerson, doc.m_strZipCode, doc.m_strAddress,
                doc.m_strTel,  doc.m_strFax,    doc.m_strEMail,   doc.m_strTester};
    return bOk;
}

void PrintTo(const SRecordKind& kind, std::ostream* pOut)
{
    *pOut << kind.pszName;
}

const SRecordKind s_arrKinds[] = {
    {"Vehicle", "car.vix", SaveVehicle, LoadVehicle, 6},
    {"Company", "CompanyInfo.cix", SaveCompany, LoadCompany, 8},
};

struct stat StatOf(const QString& strPath)
{
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(strPath).constData(), &st) != 0)
        st.st_ino = 0;
    return st;
}

// Runs fn in a child process, as the given user when uid is not root; its result is the
// child's exit status (0 true, 1 false), or -1 when the child could not become the user
// or died.
int RunInChild(uid_t uid, gid_t gid, const std::vector<gid_t>& arrGroups, const std::function<int()>& fn)
{
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0)
    {
        if (uid != 0 && (::setgroups(arrGroups.size(), arrGroups.data()) != 0 ||
                         ::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0))
            ::_exit(99);
        ::_exit(fn());
    }
    int nStatus = 0;
    if (::waitpid(pid, &nStatus, 0) != pid || !WIFEXITED(nStatus) || WEXITSTATUS(nStatus) == 99)
        return -1;
    return WEXITSTATUS(nStatus);
}

// A signal that ends the process in the middle of a save (Ctrl-C) takes the file being
// written with it, through RemoveSaveInProgress in its handler; the target stays as it was.
TEST(SaveInterrupted, HandlerRemovesTheFileBeingWritten)
{
    QTemporaryDir dir;
    const QString strFile = dir.filePath(QStringLiteral("report.pdf"));
    WriteFile(strFile, "the old report");
    const int nExit = RunInChild(0, 0, {},
                                 [&]
                                 {
                                     // Past the largest file the process may write, the
                                     // signal comes while the new bytes go out.
                                     const rlimit limit{4096, 4096};
                                     ::setrlimit(RLIMIT_FSIZE, &limit);
                                     ::signal(SIGXFSZ,
                                              [](int)
                                              {
                                                  RemoveSaveInProgress();
                                                  ::_exit(7);
                                              });
                                     SaveFileData(strFile, QByteArray(1 << 20, 'x'));
                                     return 0;
                                 });
    EXPECT_EQ(nExit, 7) << "the signal came during the save";
    EXPECT_EQ(ReadAll(strFile), QByteArray("the old report"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("report.pdf")});
}

// Under a file size limit, what the programs set up at start makes a save that would pass
// it fail as on a full disk, instead of the signal ending the process mid-save: the
// file stays as it was and no temporary file is left.
TEST(SaveInterrupted, FileSizeLimitFailsTheSaveAsAFullDisk)
{
    QTemporaryDir dir;
    const QString strFile = dir.filePath("CompanyInfo.cix");
    ASSERT_TRUE(SaveCompany(strFile, QStringList(8, "old")));
    const QByteArray before = ReadAll(strFile);
    const int nExit = RunInChild(0, 0, {},
                                 [&]
                                 {
                                     const rlimit limit{4096, 4096};
                                     ::setrlimit(RLIMIT_FSIZE, &limit);
                                     FailWritesPastTheFileSizeLimit();
                                     QStringList arrValues(8, "new");
                                     arrValues[0] = QString(1 << 16, u'x');
                                     const bool bSaved = SaveCompany(strFile, arrValues);
                                     return !bSaved && LastSaveReport().nError == EFBIG ? 5 : 6;
                                 });
    EXPECT_EQ(nExit, 5) << "-1: ended by the signal";
    EXPECT_EQ(ReadAll(strFile), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"CompanyInfo.cix"});
}

class SaveAgreesWithTheSystem : public testing::TestWithParam<SRecordKind>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Other users must reach the files below.
        ASSERT_EQ(::chmod(QFile::encodeName(m_dir.path()).constData(), 0755), 0);
        m_arrNew.clear();
        for (int i = 0; i < GetParam().nFields; ++i)
            m_arrNew.append(QStringLiteral("新しい値 %1").arg(i));
    }

    static void RequireRoot()
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root to act as other users";
    }

    QString Path(const QString& strName) const { return m_dir.filePath(strName); }
    QString File() const { return Path(QString::fromUtf8(GetParam().pszFile)); }

    // A previous file with the given owner and mode; its text is what must survive a
    // refused or failed save.
    QByteArray MakeFile(const QString& strPath, uid_t uid, gid_t gid, mode_t mode)
    {
        QStringList arrOld;
        for (int i = 0; i < GetParam().nFields; ++i)
            arrOld.append(QStringLiteral("old %1").arg(i));
        EXPECT_TRUE(GetParam().pfnSave(strPath, arrOld));
        const QByteArray path = QFile::encodeName(strPath);
        EXPECT_EQ(::chown(path.constData(), uid, gid), 0);
        EXPECT_EQ(::chmod(path.constData(), mode), 0);
        return ReadAll(strPath);
    }

    QString MakeFolder(const QString& strName, uid_t uid, gid_t gid, mode_t mode)
    {
        EXPECT_TRUE(QDir(m_dir.path()).mkdir(strName));
        const QByteArray path = QFile::encodeName(Path(strName));
        EXPECT_EQ(::chown(path.constData(), uid, gid), 0);
        EXPECT_EQ(::chmod(path.constData(), mode), 0);
        return Path(strName);
    }

    // The clerk saves the new values; 1 = saved, 0 = refused or failed.
    int SaveAsClerk(const QString& strPath, const std::vector<gid_t>& arrGroups)
    {
        const SRecordKind& kind = GetParam();
        const QStringList arrNew = m_arrNew;
        return RunInChild(kClerk, kClerk, arrGroups,
                          [&kind, strPath, arrNew] { return kind.pfnSave(strPath, arrNew) ? 1 : 0; });
    }

    QStringList Loaded(const QString& strPath) const
    {
        QStringList arr;
        EXPECT_TRUE(GetParam().pfnLoad(strPath, &arr)) << strPath.toStdString();
        return arr;
    }

    static void SetAcl(const QString& strSpec, const QString& strPath)
    {
        const SProcessResult run =
            RunProcess(QStringLiteral("setfacl"), {QStringLiteral("-m"), strSpec, strPath});
        ASSERT_EQ(run.nExit, 0) << "setfacl (package acl): " << run.strErr.toStdString();
    }

    static QString Acl(const QString& strPath)
    {
        return RunProcess(QStringLiteral("getfacl"), {QStringLiteral("-cn"), strPath}).strOut;
    }

    // Every name in a folder, hidden ones included: a temporary left behind shows here.
    static QStringList Names(const QString& strFolder)
    {
        return QDir(strFolder).entryList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }

    QTemporaryDir m_dir;
    QStringList m_arrNew;
};

// A clerk in the file's group through a supplementary group may save it; the file keeps
// its owner, group and mode although the clerk could have replaced it in that folder.
TEST_P(SaveAgreesWithTheSystem, SupplementaryGroupMemberMayWrite)
{
    RequireRoot();
    const QString strFolder = MakeFolder(QStringLiteral("shop"), 0, kShop, 0775);
    const QString strFile = strFolder + u'/' + QString::fromUtf8(GetParam().pszFile);
    const QByteArray previous = MakeFile(strFile, kOwner, kShop, 0664);

    EXPECT_EQ(SaveAsClerk(strFile, {kClerk}), 0); // not in the group: refused
    EXPECT_EQ(ReadAll(strFile), previous);

    EXPECT_EQ(SaveAsClerk(strFile, {kClerk, kShop}), 1);
    EXPECT_EQ(Loaded(strFile), m_arrNew);
    const struct stat st = StatOf(strFile);
    EXPECT_EQ(st.st_uid, kOwner);
    EXPECT_EQ(st.st_gid, kShop);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
    EXPECT_EQ(Names(strFolder), QStringList{QString::fromUtf8(GetParam().pszFile)});
}

// An access list that grants the clerk writing, on a file the mode bits alone would
// refuse, and one that denies it although the group bits would allow it.
TEST_P(SaveAgreesWithTheSystem, AccessListsGrantAndDeny)
{
    RequireRoot();
    const QString strGranted = Path(QStringLiteral("granted-") + QString::fromUtf8(GetParam().pszFile));
    MakeFile(strGranted, kOwner, kOthers, 0644);
    SetAcl(QStringLiteral("u:%1:rw").arg(kClerk), strGranted);
    const QString strDenied = Path(QStringLiteral("denied-") + QString::fromUtf8(GetParam().pszFile));
    const QByteArray previous = MakeFile(strDenied, kOwner, kShop, 0664);
    SetAcl(QStringLiteral("u:%1:r").arg(kClerk), strDenied);

    EXPECT_EQ(SaveAsClerk(strGranted, {kClerk}), 1);
    EXPECT_EQ(Loaded(strGranted), m_arrNew);
    EXPECT_TRUE(Acl(strGranted).contains(QStringLiteral("user:%1:rw-").arg(kClerk)))
        << Acl(strGranted).toStdString();

    EXPECT_EQ(SaveAsClerk(strDenied, {kClerk, kShop}), 0);
    EXPECT_EQ(ReadAll(strDenied), previous);
}

// The company file's usual place: a folder only the administrator writes, holding a file
// the clerks may write. The file is written in place; a new file cannot be made there.
TEST_P(SaveAgreesWithTheSystem, WritableFileInAFolderThatIsNot)
{
    RequireRoot();
    const QString strFolder = MakeFolder(QStringLiteral("program"), 0, 0, 0755);
    const QString strFile = strFolder + u'/' + QString::fromUtf8(GetParam().pszFile);
    MakeFile(strFile, kOwner, kShop, 0664);
    const ino_t nInode = StatOf(strFile).st_ino;

    EXPECT_EQ(SaveAsClerk(strFile, {kClerk, kShop}), 1);
    EXPECT_EQ(Loaded(strFile), m_arrNew);
    const struct stat st = StatOf(strFile);
    EXPECT_EQ(st.st_ino, nInode);
    EXPECT_EQ(st.st_uid, kOwner);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
    EXPECT_EQ(Names(strFolder), QStringList{QString::fromUtf8(GetParam().pszFile)});

    EXPECT_EQ(SaveAsClerk(strFolder + QStringLiteral("/new.file"), {kClerk, kShop}), 0);
    EXPECT_EQ(Names(strFolder), QStringList{QString::fromUtf8(GetParam().pszFile)});
}

// Root may save any file that has a write bit, and the file stays the other user's, with
// its mode and access list; a file without any write bit is refused.
TEST_P(SaveAgreesWithTheSystem, RootKeepsOwnerGroupModeAndRespectsReadOnly)
{
    RequireRoot();
    for (const mode_t mode : {0644, 0600, 0460})
    {
        const QString strFile = Path(QStringLiteral("%1-%2").arg(mode, 0, 8).arg(GetParam().pszFile));
        MakeFile(strFile, kOwner, kShop, mode);
        EXPECT_TRUE(GetParam().pfnSave(strFile, m_arrNew)) << std::oct << mode;
        EXPECT_EQ(Loaded(strFile), m_arrNew);
        const struct stat st = StatOf(strFile);
        EXPECT_EQ(st.st_uid, kOwner);
        EXPECT_EQ(st.st_gid, kShop);
        EXPECT_EQ(st.st_mode & 07777, mode);
    }

    const QString strAcl = Path(QStringLiteral("acl-") + QString::fromUtf8(GetParam().pszFile));
    MakeFile(strAcl, kOwner, kShop, 0640);
    SetAcl(QStringLiteral("u:%1:rw").arg(kClerk), strAcl);
    const QString strAclBefore = Acl(strAcl);
    EXPECT_TRUE(GetParam().pfnSave(strAcl, m_arrNew));
    EXPECT_EQ(Acl(strAcl), strAclBefore);

    for (const mode_t mode : {0444, 0000})
    {
        const QString strFile = Path(QStringLiteral("ro%1-%2").arg(mode, 0, 8).arg(GetParam().pszFile));
        const QByteArray previous = MakeFile(strFile, kOwner, kShop, mode);
        EXPECT_FALSE(GetParam().pfnSave(strFile, m_arrNew)) << std::oct << mode;
        EXPECT_EQ(ReadAll(strFile), previous);
        EXPECT_EQ(StatOf(strFile).st_mode & 07777, mode);
    }
}

// Saving through one of two hard links changes the one file both names share.
TEST_P(SaveAgreesWithTheSystem, HardLinksStayOneFile)
{
    const QString strFile = File();
    MakeFile(strFile, ::geteuid(), ::getegid(), 0644);
    const QString strOther = Path(QStringLiteral("other-name"));
    ASSERT_EQ(::link(QFile::encodeName(strFile).constData(), QFile::encodeName(strOther).constData()), 0);

    EXPECT_TRUE(GetParam().pfnSave(strFile, m_arrNew));
    EXPECT_EQ(Loaded(strOther), m_arrNew);
    const struct stat st = StatOf(strFile);
    EXPECT_EQ(st.st_nlink, 2u);
    EXPECT_EQ(st.st_ino, StatOf(strOther).st_ino);
    EXPECT_EQ(Names(m_dir.path()).size(), 2);
}

// A symbolic link keeps pointing where it did; the file it points to gets the content.
// A link to a file not there yet makes that file.
TEST_P(SaveAgreesWithTheSystem, SymbolicLinksKeepPointingWhereTheyDid)
{
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("real")));
    const QString strTarget = Path(QStringLiteral("real/") + QString::fromUtf8(GetParam().pszFile));
    MakeFile(strTarget, ::geteuid(), ::getegid(), 0640);
    const QString strLink = Path(QStringLiteral("link"));
    ASSERT_EQ(::symlink("real/link2", QFile::encodeName(strLink).constData()), 0);
    // A chain of two links, the second one absolute.
    ASSERT_EQ(::symlink(QFile::encodeName(strTarget).constData(),
                        QFile::encodeName(Path(QStringLiteral("real/link2"))).constData()),
              0);

    EXPECT_TRUE(GetParam().pfnSave(strLink, m_arrNew));
    EXPECT_EQ(QFile::symLinkTarget(strLink), Path(QStringLiteral("real/link2")));
    EXPECT_EQ(QFileInfo(Path(QStringLiteral("real/link2"))).symLinkTarget(), strTarget);
    EXPECT_EQ(Loaded(strTarget), m_arrNew);
    EXPECT_EQ(StatOf(strTarget).st_mode & 07777, 0640u);
    EXPECT_EQ(Names(Path(QStringLiteral("real"))),
              (QStringList{QString::fromUtf8(GetParam().pszFile), QStringLiteral("link2")}));

    const QString strDangling = Path(QStringLiteral("dangling"));
    ASSERT_EQ(::symlink("real/made-by-save", QFile::encodeName(strDangling).constData()), 0);
    EXPECT_TRUE(GetParam().pfnSave(strDangling, m_arrNew));
    EXPECT_TRUE(QFileInfo(strDangling).isSymLink());
    EXPECT_EQ(Loaded(Path(QStringLiteral("real/made-by-save"))), m_arrNew);
}

// The file size limit makes writes past it fail as a full disk does. Replacing fails
// while writing the temporary file; in place (forced by a second hard link) the space is
// reserved first and refused. Either way the file is as it was, and nothing is left over.
TEST_P(SaveAgreesWithTheSystem, FullDiskLeavesTheFileAsItWas)
{
    const QString strFile = File();
    const QByteArray previous = MakeFile(strFile, ::geteuid(), ::getegid(), 0644);
    const QString strLinked = Path(QStringLiteral("linked"));
    const QByteArray previousLinked = MakeFile(strLinked, ::geteuid(), ::getegid(), 0644);
    ASSERT_EQ(::link(QFile::encodeName(strLinked).constData(), QFile::encodeName(Path("second")).constData()),
              0);
    const QStringList arrBig(GetParam().nFields, QString(400, QChar(u'x')));

    const SRecordKind& kind = GetParam();
    const auto fnSaveWithLimit = [&kind, arrBig](const QString& strPath, rlim_t nLimit)
    {
        return RunInChild(0, 0, {},
                          [&]
                          {
                              std::signal(SIGXFSZ, SIG_IGN);
                              struct rlimit limit
                              {
                                  nLimit, nLimit
                              };
                              if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                                  return 98;
                              return kind.pfnSave(strPath, arrBig) ? 1 : 0;
                          });
    };
    const rlim_t nLimit = static_cast<rlim_t>(previous.size() + previousLinked.size() + 100);
    EXPECT_EQ(fnSaveWithLimit(strFile, nLimit), 0);
    EXPECT_EQ(ReadAll(strFile), previous);
    EXPECT_EQ(fnSaveWithLimit(strLinked, nLimit), 0);
    EXPECT_EQ(ReadAll(strLinked), previousLinked);
    EXPECT_EQ(StatOf(strLinked).st_nlink, 2u);
    EXPECT_EQ(Names(m_dir.path()), (QStringList{QString::fromUtf8(GetParam().pszFile), "linked", "second"}));

    // With room again both saves go through.
    EXPECT_EQ(fnSaveWithLimit(strFile, RLIM_INFINITY), 1);
    EXPECT_EQ(fnSaveWithLimit(strLinked, RLIM_INFINITY), 1);
    EXPECT_EQ(Loaded(Path("second")), arrBig);
}

// The same on a file system that is really full: a small tmpfs, mounted in a mount
// namespace of the child's own so that nothing outlives the test. The child checks
// everything itself and answers with the number of the first check that failed.
TEST_P(SaveAgreesWithTheSystem, FullFileSystemLeavesTheFileAsItWas)
{
    RequireRoot();
    const QString strMount = Path(QStringLiteral("small"));
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("small")));
    const SRecordKind& kind = GetParam();
    const QStringList arrOld(kind.nFields, QStringLiteral("old"));
    const QStringList arrBig(kind.nFields, QString(1000, QChar(u'x')));
    const int nResult = RunInChild(
        0, 0, {},
        [&]
        {
            if (::unshare(CLONE_NEWNS) != 0 ||
                ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount("tmpfs", QFile::encodeName(strMount).constData(), "tmpfs", 0, "size=64k") != 0)
                return 77;
            const QString strFile = strMount + u'/' + QString::fromUtf8(kind.pszFile);
            const QString strLinked = strMount + QStringLiteral("/linked");
            if (!kind.pfnSave(strFile, arrOld) || !kind.pfnSave(strLinked, arrOld) ||
                ::link(QFile::encodeName(strLinked).constData(),
                       QFile::encodeName(strMount + "/second").constData()) != 0)
                return 10;
            const QByteArray previous = ReadAll(strFile);
            const QByteArray previousLinked = ReadAll(strLinked);
            // Fill the rest of the file system.
            QFile filler(strMount + QStringLiteral("/filler"));
            if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
                return 11;
            const QByteArray block(1024, 'f');
            while (filler.write(block) == block.size())
            {
            }
            if (kind.pfnSave(strFile, arrBig))
                return 20;
            if (ReadAll(strFile) != previous)
                return 21;
            if (kind.pfnSave(strLinked, arrBig))
                return 22;
            if (ReadAll(strLinked) != previousLinked || ReadAll(strMount + "/second") != previousLinked)
                return 23;
            if (Names(strMount).size() != 4)
                return 24;
            filler.close();
            filler.remove();
            QStringList arrBack;
            if (!kind.pfnSave(strFile, arrBig) || !kind.pfnSave(strLinked, arrBig) ||
                !kind.pfnLoad(strMount + "/second", &arrBack) || arrBack != arrBig)
                return 30;
            return 0;
        });
    if (nResult == 77)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    EXPECT_EQ(nResult, 0) << "first failed check in the child";
}

// Values read back exactly as given: CR (alone and in CR LF), tabs, line breaks and
// surrounding spaces. The root's end tag stands on a line of its own.
TEST_P(SaveAgreesWithTheSystem, ValuesReadBackAsWritten)
{
    const QStringList arrSamples = {
        QStringLiteral("a\rb"),
        QStringLiteral("line 1\r\nline 2\r\n"),
        QStringLiteral("\ttabbed\tvalue\t"),
        QStringLiteral("line 1\nline 2\n\n"),
        QStringLiteral("  leading and trailing  "),
        QStringLiteral(" \r\n mixed \t\r "),
        QStringLiteral("<&> \"' ]]> 日本語 😀"),
        QStringLiteral("\r"),
    };
    QStringList arrValues;
    for (int i = 0; i < GetParam().nFields; ++i)
        arrValues.append(arrSamples[i % arrSamples.size()]);
    ASSERT_TRUE(GetParam().pfnSave(File(), arrValues));
    EXPECT_EQ(Loaded(File()), arrValues);

    const QByteArray saved = ReadAll(File());
    EXPECT_FALSE(saved.contains('\r')) << saved.constData();
    EXPECT_TRUE(saved.contains("a&#13;b")) << saved.constData();
    const QByteArray root = GetParam().pszName == QByteArrayView("Vehicle") ? "VehicleInfo" : "CompanyInfo";
    EXPECT_TRUE(saved.endsWith(">\n</" + root + ">\n")) << saved.constData();
}

// Text that XML cannot hold at all is not saved: the save fails and the previous file
// stays, rather than writing a file that no longer loads.
TEST_P(SaveAgreesWithTheSystem, ValuesXmlCannotHoldFailTheSave)
{
    const QByteArray previous = MakeFile(File(), ::geteuid(), ::getegid(), 0644);
    for (const QString& strBad : {QStringLiteral("bell\a"), QStringLiteral("nul") + QChar(0),
                                  QStringLiteral("half ") + QChar(0xD800), QStringLiteral("\uFFFF")})
    {
        QStringList arrValues = m_arrNew;
        arrValues.last() = strBad;
        EXPECT_FALSE(GetParam().pfnSave(File(), arrValues)) << strBad.toStdString();
        EXPECT_EQ(ReadAll(File()), previous);
    }
    EXPECT_EQ(Names(m_dir.path()), QStringList{QString::fromUtf8(GetParam().pszFile)});
}

// A file that does not read to its end is kept as NAME.damaged before it is replaced, on
// both ways of saving, with its owner and mode; a second damaged file gets the next
// number. A file that reads whole, or an empty one, is replaced without a copy.
TEST_P(SaveAgreesWithTheSystem, DamagedFileIsKeptBeforeItIsReplaced)
{
    const bool bRoot = ::geteuid() == 0;
    const uid_t uid = bRoot ? kOwner : ::geteuid();
    const gid_t gid = bRoot ? kShop : ::getegid();
    const QString strName = QString::fromUtf8(GetParam().pszFile);
    const QByteArray root = GetParam().pszName == QByteArrayView("Vehicle") ? "VehicleInfo" : "CompanyInfo";
    const QByteArray damaged = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root +
                               ">\n  <X>\x93\x8c\x8b\x9e</X>\n  <More>after the damage</More>\n</" + root +
                               ">\n";
    const auto MakeDamaged = [&](const QString& strPath)
    {
        QFile f(strPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(damaged);
        f.close();
        const QByteArray path = QFile::encodeName(strPath);
        ASSERT_EQ(::chown(path.constData(), uid, gid), 0);
        ASSERT_EQ(::chmod(path.constData(), 0640), 0);
    };

    for (const bool bHardLinked : {false, true})
    {
        SCOPED_TRACE(bHardLinked ? "in place" : "replaced");
        const QString strFolder = Path(bHardLinked ? QStringLiteral("linked") : QStringLiteral("plain"));
        ASSERT_TRUE(QDir().mkdir(strFolder));
        const QString strFile = strFolder + u'/' + strName;
        MakeDamaged(strFile);
        if (bHardLinked)
        {
            ASSERT_EQ(::link(QFile::encodeName(strFile).constData(),
                             QFile::encodeName(strFolder + QStringLiteral("/second")).constData()),
                      0);
        }
        const QStringList arrBefore = Names(strFolder);

        ASSERT_TRUE(GetParam().pfnSave(strFile, m_arrNew));
        EXPECT_EQ(LastSaveReport().strKeptCopy, strFile + QStringLiteral(".damaged"));
        EXPECT_EQ(Loaded(strFile), m_arrNew);
        EXPECT_EQ(ReadAll(strFile + QStringLiteral(".damaged")), damaged);
        const struct stat st = StatOf(strFile + QStringLiteral(".damaged"));
        EXPECT_EQ(st.st_uid, uid);
        EXPECT_EQ(st.st_gid, gid);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        QStringList arrExpected = QStringList(arrBefore) << strName + QStringLiteral(".damaged");
        arrExpected.sort();
        EXPECT_EQ(Names(strFolder), arrExpected);

        // Whole now: no copy.
        ASSERT_TRUE(GetParam().pfnSave(strFile, m_arrNew));
        EXPECT_TRUE(LastSaveReport().strKeptCopy.isEmpty());
        EXPECT_EQ(Names(strFolder).size(), arrBefore.size() + 1);

        MakeDamaged(strFile);
        ASSERT_TRUE(GetParam().pfnSave(strFile, m_arrNew));
        EXPECT_EQ(ReadAll(strFile + QStringLiteral(".damaged.1")), damaged);
        EXPECT_EQ(ReadAll(strFile + QStringLiteral(".damaged")), damaged);
        if (bHardLinked)
        {
            EXPECT_EQ(Loaded(strFolder + QStringLiteral("/second")), m_arrNew);
        }
    }

    // An empty file holds nothing to lose.
    QFile(File()).open(QIODevice::WriteOnly);
    ASSERT_TRUE(GetParam().pfnSave(File(), m_arrNew));
    EXPECT_FALSE(QFileInfo::exists(File() + QStringLiteral(".damaged")));
}

// A file whose name leaves no room for ".damaged" is kept under its name cut short, on a
// character's edge, rather than not saved at all.
TEST_P(SaveAgreesWithTheSystem, DamagedFileWithALongNameIsKeptUnderItsNameCutShort)
{
    const QByteArray damaged = "<CompanyInfo><X>cut off";
    for (const QString& strName :
         {QString(251, u'a') + QStringLiteral(".cix"), QString(83, QChar(u'あ')) + QStringLiteral(".vix")})
    {
        const QString strFile = Path(strName);
        QStringList arrCopies;
        for (int nRound = 0; nRound < 2; ++nRound)
        {
            WriteFile(strFile, damaged);
            ASSERT_TRUE(GetParam().pfnSave(strFile, m_arrNew)) << LastSaveReport().nError;
            arrCopies.append(QFileInfo(LastSaveReport().strKeptCopy).fileName());
        }
        for (int i = 0; i < arrCopies.size(); ++i)
        {
            const QByteArray name = QFile::encodeName(arrCopies[i]);
            EXPECT_LE(name.size(), NAME_MAX);
            EXPECT_EQ(QString::fromUtf8(name).toUtf8(), name) << "cut inside a character";
            EXPECT_TRUE(strName.startsWith(arrCopies[i].section(QStringLiteral(".damaged"), 0, 0)));
            EXPECT_TRUE(
                arrCopies[i].endsWith(i == 0 ? QStringLiteral(".damaged") : QStringLiteral(".damaged.1")));
            EXPECT_EQ(ReadAll(Path(arrCopies[i])), damaged);
        }
        EXPECT_EQ(Loaded(strFile), m_arrNew);
    }
}

// Where the file's folder takes no new file, the copy goes to the user's data folder;
// where that cannot be written either, the save is refused and the file stays.
TEST_P(SaveAgreesWithTheSystem, DamagedCopyGoesToTheDataFolderWhereTheFolderTakesNone)
{
    RequireRoot();
    const QString strFolder = MakeFolder(QStringLiteral("program"), 0, 0, 0755);
    const QString strFile = strFolder + u'/' + QString::fromUtf8(GetParam().pszFile);
    const QByteArray root = GetParam().pszName == QByteArrayView("Vehicle") ? "VehicleInfo" : "CompanyInfo";
    const QByteArray damaged = "<" + root + "><X>cut off";
    {
        QFile f(strFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(damaged);
    }
    ASSERT_EQ(::chown(QFile::encodeName(strFile).constData(), kOwner, kShop), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(strFile).constData(), 0664), 0);
    const QString strData = MakeFolder(QStringLiteral("data"), kClerk, kClerk, 0700);
    const QString strLocked = MakeFolder(QStringLiteral("locked"), 0, 0, 0755);

    const auto SaveWithDataFolder = [&](const QString& strDataHome)
    {
        const SRecordKind& kind = GetParam();
        const QStringList arrNew = m_arrNew;
        return RunInChild(kClerk, kClerk, {kClerk, kShop},
                          [&kind, strFile, arrNew, strDataHome]
                          {
                              ::setenv("XDG_DATA_HOME", QFile::encodeName(strDataHome).constData(), 1);
                              return kind.pfnSave(strFile, arrNew) ? 1 : 0;
                          });
    };
    EXPECT_EQ(SaveWithDataFolder(strLocked), 0);
    EXPECT_EQ(ReadAll(strFile), damaged);

    EXPECT_EQ(SaveWithDataFolder(strData), 1);
    EXPECT_EQ(Loaded(strFile), m_arrNew);
    const QString strCopy =
        strData + QStringLiteral("/karvello/damaged/") + QString::fromUtf8(GetParam().pszFile) + ".damaged";
    EXPECT_EQ(ReadAll(strCopy), damaged);
    EXPECT_EQ(StatOf(strData + QStringLiteral("/karvello")).st_mode & 07777, 0700u);
    EXPECT_EQ(Names(strFolder), QStringList{QString::fromUtf8(GetParam().pszFile)});
    EXPECT_TRUE(Names(strLocked).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(RecordFiles, SaveAgreesWithTheSystem, testing::ValuesIn(s_arrKinds),
                         [](const testing::TestParamInfo<SRecordKind>& caseInfo)
                         { return caseInfo.param.pszName; });

// The checks the dialogs and the command-line tool rely on, on their own.
TEST(FileMayBeWritten, FollowsTheSystem)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_TRUE(FileMayBeWritten(dir.filePath("missing")));
    EXPECT_FALSE(FileMayBeWritten(dir.path())); // a folder is not a file
    EXPECT_FALSE(FileMayBeWritten(QString()));
    EXPECT_FALSE(SaveFileData(dir.path(), "x"));
    EXPECT_FALSE(SaveFileData(dir.filePath("no folder/file"), "x"));

    // An empty content is a content too.
    const QString strFile = dir.filePath("empty");
    ASSERT_TRUE(SaveFileData(strFile, "something"));
    EXPECT_TRUE(SaveFileData(strFile, QByteArray()));
    EXPECT_EQ(QFileInfo(strFile).size(), 0);
}

// Runs fn in a child process that an alarm ends after a few seconds: a call that blocks
// fails the test instead of hanging it. The child's exit status, or -1 when it died.
int RunWithAlarm(const std::function<int()>& fn)
{
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0)
    {
        ::alarm(5);
        ::_exit(fn());
    }
    int nStatus = 0;
    if (::waitpid(pid, &nStatus, 0) != pid || !WIFEXITED(nStatus))
        return -1;
    return WEXITSTATUS(nStatus);
}

// A FIFO, a socket, a device or a folder named like a record or diagnosis file fails at
// once, for every loader and for the save, and stays what it was.
TEST(FilesThatAreNotFiles, FailAtOnce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray fifo = QFile::encodeName(dir.filePath("fifo"));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0666), 0);
    ASSERT_EQ(::symlink(fifo.constData(), QFile::encodeName(dir.filePath("link-to-fifo")).constData()), 0);
    ASSERT_EQ(::symlink("/dev/null", QFile::encodeName(dir.filePath("link-to-device")).constData()), 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    const int nSocket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(nSocket, 0);
    struct sockaddr_un address
    {
    };
    address.sun_family = AF_UNIX;
    const QByteArray socketPath = QFile::encodeName(dir.filePath("socket"));
    ASSERT_LT(std::size_t(socketPath.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.constData(), socketPath.size());
    ASSERT_EQ(::bind(nSocket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

    const struct
    {
        const char* pszOperation;
        std::function<bool(const QString&)> fn;
    } arrOperations[] = {
        {"company load",
         [](const QString& strPath)
         {
             CXmlDocCompanyInfo doc;
             doc.m_strFilePath = strPath;
             return doc.Load();
         }},
        {"vehicle load", [](const QString& strPath) { return CXmlDocVehicleInfo(strPath).Load(); }},
        {"diagnosis load", [](const QString& strPath) { return CXmlDocDtc(strPath).Load(); }},
        {"record save", [](const QString& strPath) { return SaveCompany(strPath, QStringList(8, "x")); }},
        {"save", [](const QString& strPath)
         { return SaveFileData(strPath, "x") || LastSaveReport().nError != kSaveNotARegularFile; }},
    };
    for (const char* pszName : {"fifo", "link-to-fifo", "link-to-device", "folder", "socket"})
    {
        for (const auto& operation : arrOperations)
        {
            const QString strPath = dir.filePath(QString::fromUtf8(pszName));
            EXPECT_EQ(RunWithAlarm([&] { return operation.fn(strPath) ? 1 : 0; }), 0)
                << pszName << ": " << operation.pszOperation;
        }
    }
    struct stat st
    {
    };
    ASSERT_EQ(::stat(fifo.constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_TRUE(QFileInfo(dir.filePath("folder")).isDir());
    ::close(nSocket);
}

// Holds an exclusive lock on a file the way a save does, from another open of it.
class CHeldLock
{
public:
    explicit CHeldLock(const QString& strPath)
        : m_fd(::open(QFile::encodeName(strPath).constData(), O_RDWR | O_CLOEXEC))
    {
        struct flock lock
        {
        };
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        m_bHeld = m_fd >= 0 && ::fcntl(m_fd, F_OFD_SETLK, &lock) == 0;
    }
    ~CHeldLock() { Release(); }
    bool IsHeld() const { return m_bHeld; }
    void Release()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
    bool m_bHeld = false;
};

// A save waits for the lock another save holds, and takes its turn once it is free; one
// that cannot have it within the limit fails and leaves the file as it was.
TEST(SaveLock, WaitsItsTurnAndGivesUpAfterTheLimit)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString strFile = dir.filePath("CompanyInfo.cix");
    ASSERT_TRUE(SaveCompany(strFile, QStringList(8, "old")));
    const QByteArray previous = ReadAll(strFile);

    {
        CHeldLock held(strFile);
        ASSERT_TRUE(held.IsHeld());
        std::thread release(
            [&held]
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                held.Release();
            });
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(SaveCompany(strFile, QStringList(8, "after the wait")));
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
        release.join();
    }
    QStringList arrValues;
    EXPECT_TRUE(LoadCompany(strFile, &arrValues));
    EXPECT_EQ(arrValues, QStringList(8, "after the wait"));

    ASSERT_TRUE(SaveCompany(strFile, QStringList(8, "old")));
    CHeldLock held(strFile);
    ASSERT_TRUE(held.IsHeld());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(SaveFileData(strFile, "never", {}, 300));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    EXPECT_EQ(LastSaveReport().nError, kSaveLockTimedOut);
    EXPECT_EQ(ReadAll(strFile), previous);
}

// How many descriptors of this process name the file: a save that opened it shows here.
int OpenDescriptorsOf(const QString& strPath)
{
    const QString strTarget = QFileInfo(strPath).canonicalFilePath();
    int nCount = 0;
    for (const QFileInfo& fd :
         QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files))
    {
        if (fd.symLinkTarget() == strTarget)
            ++nCount;
    }
    return nCount;
}

// Waits (a few seconds at most) until fnCondition holds; whether it did.
bool WaitFor(const std::function<bool()>& fnCondition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!fnCondition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A save that waited while another one put a new file in place under the name writes
// that new file, not the one it waited on (here one that would be written in place, as
// it has other links).
TEST(SaveLock, AfterTheWaitSavesTheFileTheNameNowHolds)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString strFile = dir.filePath("CompanyInfo.cix");
    ASSERT_TRUE(SaveCompany(strFile, QStringList(8, "old")));
    // Two more links: the file keeps more than one name once it has lost this one.
    for (const char* pszLink : {"link", "link2"})
    {
        ASSERT_EQ(::link(QFile::encodeName(strFile).constData(),
                         QFile::encodeName(dir.filePath(pszLink)).constData()),
                  0);
    }
    const QString strNew = dir.filePath("new.cix");
    ASSERT_TRUE(SaveCompany(strNew, QStringList(8, "put in place meanwhile")));

    auto pHeld = std::make_unique<CHeldLock>(strFile);
    ASSERT_TRUE(pHeld->IsHeld());
    bool bSaved = false;
    std::thread save([&] { bSaved = SaveCompany(strFile, QStringList(8, "saved")); });
    // The save has the old file open and waits for its lock.
    EXPECT_TRUE(WaitFor([&] { return OpenDescriptorsOf(strFile) >= 2; }));
    ASSERT_EQ(::rename(QFile::encodeName(strNew).constData(), QFile::encodeName(strFile).constData()), 0);
    pHeld.reset();
    save.join();

    EXPECT_TRUE(bSaved);
    QStringList arrValues;
    EXPECT_TRUE(LoadCompany(strFile, &arrValues));
    EXPECT_EQ(arrValues, QStringList(8, "saved"));
    EXPECT_TRUE(LoadCompany(dir.filePath("link"), &arrValues));
    EXPECT_EQ(arrValues, QStringList(8, "old"));
}

struct SConcurrentCase
{
    const char* pszName;
    bool bHardLinked; // a second link makes every save write in place
};

class TwoSavesAtOnce : public testing::TestWithParam<SConcurrentCase>
{
};

// Two processes save large values into one file at the same moment, round after round,
// while this one reads it: every read and every round's result is one writer's whole
// file, never a mix of both or a file cut short.
TEST_P(TwoSavesAtOnce, NeverMix)
{
    constexpr int kRounds = 50;
    constexpr qsizetype kLarge = 5 * 1024 * 1024;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString strFile = dir.filePath("CompanyInfo.cix");
    ASSERT_TRUE(SaveCompany(strFile, QStringList(8, "start")));
    if (GetParam().bHardLinked)
    {
        ASSERT_EQ(::link(QFile::encodeName(strFile).constData(),
                         QFile::encodeName(dir.filePath("second")).constData()),
                  0);
    }
    const ino_t nInode = StatOf(strFile).st_ino;

    // Writer w's values in round r: a large first value of its own letter and length (a
    // longer file cut to the shorter one's length shows a mix), the rest naming writer
    // and round.
    const QString arrLarge[2] = {QString(kLarge, QChar(u'A')), QString(kLarge - 65536, QChar(u'B'))};
    const auto Small = [](int nWriter, int nRound)
    { return QStringList(7, QStringLiteral("writer %1 round %2").arg(nWriter).arg(nRound)); };
    const auto Values = [&](int nWriter, int nRound)
    { return QStringList{arrLarge[nWriter]} + Small(nWriter, nRound); };
    // Empty when the file is one writer's whole file of one of the given rounds.
    const auto Check = [&](int nFirstRound, int nLastRound) -> std::string
    {
        QStringList arr;
        if (!LoadCompany(strFile, &arr))
            return "does not load";
        if (nFirstRound == 0 && arr == QStringList(8, "start"))
            return std::string();
        for (int nWriter = 0; nWriter < 2; ++nWriter)
        {
            for (int nRound = nFirstRound; nRound <= nLastRound; ++nRound)
            {
                if (arr.mid(1) == Small(nWriter, nRound) && arr[0] == arrLarge[nWriter])
                    return std::string();
            }
        }
        return "a mix: " + arr[1].toStdString() + " / " + arr[7].toStdString() + ", first value of " +
               std::to_string(arr[0].size()) + " characters";
    };

    // Each writer waits for a byte on its pipe, saves, and answers with a byte; a writer
    // keeps no other end open, so that closing the pipes ends it.
    int arrGo[2][2];
    int arrDone[2][2];
    for (int nWriter = 0; nWriter < 2; ++nWriter)
    {
        ASSERT_EQ(::pipe(arrGo[nWriter]), 0);
        ASSERT_EQ(::pipe(arrDone[nWriter]), 0);
    }
    pid_t arrPid[2];
    for (int nWriter = 0; nWriter < 2; ++nWriter)
    {
        arrPid[nWriter] = ::fork();
        ASSERT_GE(arrPid[nWriter], 0);
        if (arrPid[nWriter] == 0)
        {
            for (int nOther = 0; nOther < 2; ++nOther)
            {
                ::close(arrGo[nOther][1]);
                ::close(arrDone[nOther][0]);
                if (nOther != nWriter)
                {
                    ::close(arrGo[nOther][0]);
                    ::close(arrDone[nOther][1]);
                }
            }
            char c = 0;
            for (int nRound = 1; ::read(arrGo[nWriter][0], &c, 1) == 1; ++nRound)
            {
                c = SaveCompany(strFile, Values(nWriter, nRound)) ? 1 : 0;
                if (::write(arrDone[nWriter][1], &c, 1) != 1)
                    break;
            }
            ::_exit(0);
        }
    }
    for (int nWriter = 0; nWriter < 2; ++nWriter)
    {
        ::close(arrGo[nWriter][0]);
        ::close(arrDone[nWriter][1]);
    }

    int nFailedSaves = 0;
    int nRoundsDone = 0;
    for (int nRound = 1; nRound <= kRounds; ++nRound)
    {
        const char c = 1;
        bool bPipesOk = true;
        for (int nWriter = 0; nWriter < 2; ++nWriter)
            bPipesOk = bPipesOk && ::write(arrGo[nWriter][1], &c, 1) == 1;
        // Read while both write.
        const std::string strDuring = Check(nRound - 1, nRound);
        EXPECT_EQ(strDuring, std::string()) << "round " << nRound << ", read during the saves";
        for (int nWriter = 0; nWriter < 2; ++nWriter)
        {
            char cDone = 0;
            bPipesOk = bPipesOk && ::read(arrDone[nWriter][0], &cDone, 1) == 1;
            nFailedSaves += cDone == 1 ? 0 : 1;
        }
        const std::string strAfter = Check(nRound, nRound);
        EXPECT_EQ(strAfter, std::string()) << "round " << nRound;
        if (!bPipesOk || !strDuring.empty() || !strAfter.empty())
            break;
        nRoundsDone = nRound;
    }
    for (int nWriter = 0; nWriter < 2; ++nWriter)
    {
        ::close(arrGo[nWriter][1]);
        ::close(arrDone[nWriter][0]);
        int nStatus = 0;
        ::waitpid(arrPid[nWriter], &nStatus, 0);
    }
    EXPECT_EQ(nRoundsDone, kRounds);
    EXPECT_EQ(nFailedSaves, 0);
    EXPECT_EQ(StatOf(strFile).st_ino == nInode, GetParam().bHardLinked);
}

const SConcurrentCase s_arrConcurrentCases[] = {
    {"Replaced", false},
    {"InPlace", true},
};

INSTANTIATE_TEST_SUITE_P(Paths, TwoSavesAtOnce, testing::ValuesIn(s_arrConcurrentCases),
                         [](const testing::TestParamInfo<SConcurrentCase>& caseInfo)
                         { return caseInfo.param.pszName; });

// Hidden temporary files of a save in the folder, beside the target.
QStringList Temporaries(const QString& strFolder)
{
    return QDir(strFolder).entryList({QStringLiteral(".*.tmp")}, QDir::Files | QDir::Hidden);
}

// The next save of a file removes what killed saves of it left, and only that: a
// running save's temporary file (locked), other files' and other names stay.
TEST(SaveLeftovers, NextSaveRemovesDeadTemporariesOnly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const bool bExists : {true, false})
    {
        SCOPED_TRACE(bExists ? "file there" : "new file");
        const QString strFile = dir.filePath(bExists ? "f.cix" : "new.cix");
        const QString strName = QFileInfo(strFile).fileName();
        if (bExists)
            WriteFile(strFile, "old");
        const QString strDead = dir.filePath(u'.' + strName + QStringLiteral(".1f2e3d4c.tmp"));
        const QString strLive = dir.filePath(u'.' + strName + QStringLiteral(".abc.tmp"));
        const QStringList arrOthers = {u'.' + strName + QStringLiteral(".notahex.tmp"),
                                       QStringLiteral(".other.cix.1f2e3d4c.tmp"),
                                       strName + QStringLiteral(".tmp")};
        WriteFile(strDead, QByteArray(4096, 'd'));
        WriteFile(strLive, "a save still writing");
        for (const QString& strOther : arrOthers)
            WriteFile(dir.filePath(strOther), "x");
        CHeldLock live(strLive);
        ASSERT_TRUE(live.IsHeld());

        ASSERT_TRUE(SaveFileData(strFile, "new"));
        EXPECT_EQ(ReadAll(strFile), QByteArray("new"));
        EXPECT_FALSE(QFileInfo::exists(strDead));
        EXPECT_EQ(ReadAll(strLive), QByteArray("a save still writing"));
        for (const QString& strOther : arrOthers)
            EXPECT_TRUE(QFileInfo::exists(dir.filePath(strOther))) << qPrintable(strOther);
    }
}

// A save killed while it writes leaves its temporary file; the next save of the file
// takes it away.
TEST(SaveLeftovers, KilledSaveLeavesWhatTheNextSaveRemoves)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString strFile = dir.filePath("f.cix");
    WriteFile(strFile, "old");
    const QByteArray large(8 << 20, 'x');
    QStringList arrLeft;
    for (int nRound = 0; nRound < 50 && arrLeft.isEmpty(); ++nRound)
    {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0)
        {
            for (;;)
                SaveFileData(strFile, large);
        }
        WaitFor([&] { return !Temporaries(dir.path()).isEmpty(); });
        ::kill(pid, SIGKILL);
        int nStatus = 0;
        ::waitpid(pid, &nStatus, 0);
        arrLeft = Temporaries(dir.path());
    }
    ASSERT_FALSE(arrLeft.isEmpty()) << "no kill fell inside a save";
    const QByteArray before = ReadAll(strFile);
    EXPECT_TRUE(before == "old" || before == large) << "the file itself stays whole";

    ASSERT_TRUE(SaveFileData(strFile, "after"));
    EXPECT_EQ(ReadAll(strFile), QByteArray("after"));
    EXPECT_EQ(Temporaries(dir.path()), QStringList());
}

// A change made under the lock sees what the file holds right then: changes made at the
// same moment by several threads, to a file there or one not yet made, all stay. A
// change that declines leaves the file as it was.
TEST(ModifyFileData, ChangesAtOnceAllStay)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const bool bExists : {true, false})
    {
        SCOPED_TRACE(bExists ? "file there" : "new file");
        const QString strFile = dir.filePath(bExists ? "there" : "new");
        if (bExists)
            WriteFile(strFile, "");
        ExpectChangesAtOnceAllStay(strFile);
        EXPECT_EQ(Temporaries(dir.path()), QStringList());
    }

    const QString strFile = dir.filePath("there");
    const QByteArray before = ReadAll(strFile);
    EXPECT_FALSE(ModifyFileData(strFile, [](const SCurrentFile&, SFileChange*) { return false; }));
    EXPECT_EQ(LastSaveReport().nError, kSaveDeclined);
    EXPECT_EQ(ReadAll(strFile), before);
    EXPECT_FALSE(
        ModifyFileData(dir.filePath("never"), [](const SCurrentFile&, SFileChange*) { return false; }));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("never")));
}
} // namespace
