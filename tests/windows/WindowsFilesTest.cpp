// The Windows rules of files and places: reserved device names and other non-disk files,
// long and Japanese paths, the save path (replace, read-only attribute, hard links,
// damaged copies, saves of one file at once, changes under the lock, leftovers of killed
// saves) and where the company file and the history live.

#include "CompanyInfoPlace.h"
#include "ConcurrentChanges.h"
#include "FileBytes.h"
#include "FileSave.h"
#include "HistoryStore.h"
#include "HistoryTestSupport.h"
#include "KnownFolders.h"
#include "XmlDocVehicleInfo.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <io.h>
#include <thread>
#include <vector>

namespace
{
std::wstring Wide(const QString& strPath)
{
    return WidePath(strPath);
}

// A missing file gives INVALID_FILE_ATTRIBUTES, which has every bit set, so a test of one bit
// would pass for it. The callers therefore check the file's content before they trust a bit.
DWORD Attributes(const QString& strPath)
{
    return ::GetFileAttributesW(Wide(strPath).c_str());
}

// What is left in the folder besides the names given: temporary and lock files.
QStringList StrayFiles(const QString& strDir, const QStringList& arrKnown)
{
    QStringList arrStray;
    // QDir passes over hidden and system files unless asked for them, and a leftover with such an
    // attribute would go unnoticed. Folders are not listed.
    const QDir::Filters filters = QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    for (const QString& strName : QDir(strDir).entryList(filters))
        if (!arrKnown.contains(strName))
            arrStray.append(strName);
    return arrStray;
}

class WindowsFilesTest : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running, so no test works with paths in a
    // folder that was not made.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString Path(const QString& strName) const { return m_dir.filePath(strName); }
    // Each test gets a fixture of its own and so an empty folder, which is removed with its
    // content when the fixture goes.
    QTemporaryDir m_dir;
};

TEST_F(WindowsFilesTest, ReservedDeviceNamesAreNeitherReadNorWritten)
{
    struct SCase
    {
        const char* pszName;
        bool bReserved;
    };
    // The name counts up to its first dot, in either case and with spaces before the dot ignored:
    // "nul.tar.gz" and "NUL .vix" are both NUL. It must match as a whole, with one digit from 1 to
    // 9 after COM or LPT, so COM10, LPT0, NULL and 車両NUL are ordinary files.
    const SCase kCases[] = {
        {"NUL.vix", true},      {"nul", true},        {"CON", true},          {"con.cix", true},
        {"PRN.xml", true},      {"aux.vix", true},    {"COM1.vix", true},     {"com9", true},
        {"LPT1.pdf", true},     {"lpt9.vix", true},   {"NUL .vix", true},     {"nul.tar.gz", true},
        {"COM10.vix", false},   {"LPT0.vix", false},  {"CONSOLE.vix", false}, {"NULL.vix", false},
        {"車両NUL.vix", false}, {"AUXILIARY", false},
    };
    for (const SCase& c : kCases)
    {
        const QString strPath = Path(QString::fromUtf8(c.pszName));
        SCOPED_TRACE(c.pszName);
        EXPECT_EQ(IsReservedDeviceName(strPath), c.bReserved);
        CXmlDocVehicleInfo doc(strPath);
        doc.m_strCustomerName = QStringLiteral("山田");
        // The names that only look reserved must really be saved, which shows that the rule does
        // not refuse too much.
        EXPECT_EQ(doc.Save(), !c.bReserved);
        if (c.bReserved)
        {
            EXPECT_EQ(LastSaveReport().nError, kSaveNotARegularFile);
            // Windows would open some of these names without complaint, NUL as an empty file for
            // instance, so the refusal has to come from the name and not from a failed open.
            EXPECT_EQ(OpenForReading(strPath), -1);
            EXPECT_FALSE(FileMayBeWritten(strPath));
            CXmlDocVehicleInfo loaded(strPath);
            EXPECT_FALSE(loaded.Load());
        }
    }
}

TEST_F(WindowsFilesTest, FolderAndNamedPipeFailAtOnce)
{
    // The folder carries the extension of a document, so only its kind can give it away, not its
    // name.
    const QString strFolder = Path(QStringLiteral("folder.vix"));
    ASSERT_TRUE(QDir().mkpath(strFolder));
    EXPECT_FALSE(SaveFileData(strFolder, "x"));
    EXPECT_EQ(LastSaveReport().nError, kSaveNotARegularFile);
    EXPECT_EQ(OpenForReading(strFolder), -1);
    // errno is looked at straight after the failed open, before another call can change it.
    EXPECT_EQ(errno, EISDIR);
    EXPECT_TRUE(QFileInfo(strFolder).isDir());

    // A pipe with a server that never answers: a read of it would wait for ever.
    const QString strPipe = QStringLiteral("//./pipe/karvello-test-%1").arg(::GetCurrentProcessId());
    // The process id in the name keeps test runs at the same moment apart. The native form turns
    // //./pipe/ into \\.\pipe\, and the temporary string behind utf16() lives until the call has
    // returned.
    const HANDLE hServer =
        ::CreateNamedPipeW(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(strPipe).utf16()),
                           PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 4, 4096, 4096, 0, nullptr);
    ASSERT_NE(hServer, INVALID_HANDLE_VALUE);
    // Nothing is ever written to the pipe, so a Load that began to read it would show as a test
    // that hangs, not as a failed check.
    CXmlDocVehicleInfo doc(strPipe);
    EXPECT_FALSE(doc.Load());
    EXPECT_FALSE(SaveFileData(strPipe, "x"));
    ::CloseHandle(hServer);
}

TEST_F(WindowsFilesTest, LongJapanesePathsAreSavedReplacedAndRead)
{
    // Past MAX_PATH (260) in folders with Japanese names.
    QString strDir = m_dir.path();
    // Each turn adds 14 characters, a slash and 13 of the name: from 50 characters, 18 turns give
    // 302. Each single folder name stays short, so only the length of the whole path is put to the
    // test.
    while (strDir.size() < 300)
        strDir += QStringLiteral("/整備工場の車両情報フォルダ");
    ASSERT_TRUE(QDir().mkpath(strDir));
    const QString strPath = strDir + QStringLiteral("/山田太郎様の車両.vix");
    // Guards the test itself: with a shorter path everything below would pass without trying a
    // long one.
    ASSERT_GT(strPath.size(), 260);
    // The first turn makes the file and the second replaces it. The customers differ, so an old
    // file left in place by the second save would be noticed.
    for (const QString& strCustomer : {QStringLiteral("山田 太郎"), QStringLiteral("佐藤 花子")})
    {
        CXmlDocVehicleInfo doc(strPath);
        doc.m_strCustomerName = strCustomer;
        doc.m_strVehicleName = QStringLiteral("プリウス");
        ASSERT_TRUE(doc.Save()) << LastSaveReport().nError;
        // A second document object reads the file, so the values compared come from the disk and
        // not from the object that was saved.
        CXmlDocVehicleInfo loaded(strPath);
        ASSERT_TRUE(loaded.Load());
        EXPECT_EQ(loaded.m_strCustomerName, strCustomer);
        EXPECT_EQ(loaded.m_strVehicleName, QStringLiteral("プリウス"));
    }
    EXPECT_EQ(StrayFiles(strDir, {QStringLiteral("山田太郎様の車両.vix")}), QStringList());
}

TEST_F(WindowsFilesTest, ReadOnlyAttributeIsNeverWrittenOver)
{
    const QString strPath = Path(QStringLiteral("readonly.vix"));
    WriteFile(strPath, "old");
    ASSERT_TRUE(::SetFileAttributesW(Wide(strPath).c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(FileMayBeWritten(strPath));
    // The refusal must be complete: the error is EACCES, the content is the old one, the attribute
    // has not been cleared on the way, and no temporary or lock file is left.
    EXPECT_FALSE(SaveFileData(strPath, "new"));
    EXPECT_EQ(LastSaveReport().nError, EACCES);
    EXPECT_EQ(ReadAll(strPath), QByteArray("old"));
    EXPECT_TRUE(Attributes(strPath) & FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(StrayFiles(m_dir.path(), {QStringLiteral("readonly.vix")}), QStringList());
    ::SetFileAttributesW(Wide(strPath).c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(WindowsFilesTest, ReplaceKeepsTheFilesAttributesAndLeavesNothingBehind)
{
    const QString strPath = Path(QStringLiteral("会社情報.cix"));
    WriteFile(strPath, "old");
    // Only Hidden is checked later. Windows sets Archive by itself on a file that is written, so
    // it would not show that the old file's attributes were carried over.
    ASSERT_TRUE(::SetFileAttributesW(Wide(strPath).c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    ASSERT_TRUE(SaveFileData(strPath, "new content"));
    EXPECT_EQ(ReadAll(strPath), QByteArray("new content"));
    EXPECT_TRUE(Attributes(strPath) & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(StrayFiles(m_dir.path(), {QStringLiteral("会社情報.cix")}), QStringList());

    // A new file too.
    ASSERT_TRUE(SaveFileData(Path(QStringLiteral("新規.vix")), "made"));
    EXPECT_EQ(ReadAll(Path(QStringLiteral("新規.vix"))), QByteArray("made"));
}

TEST_F(WindowsFilesTest, HardLinkedFileIsWrittenInPlaceForEveryName)
{
    const QString strPath = Path(QStringLiteral("a.vix"));
    const QString strLink = Path(QStringLiteral("b.vix"));
    // The old text is longer on purpose. Writing in place without cutting the file would leave
    // "new and longer than the new".
    WriteFile(strPath, "old and longer than the new");
    // CreateHardLinkW takes the new name first and the existing file second.
    ASSERT_TRUE(::CreateHardLinkW(Wide(strLink).c_str(), Wide(strPath).c_str(), nullptr));
    ASSERT_TRUE(SaveFileData(strPath, "new"));
    EXPECT_EQ(ReadAll(strPath), QByteArray("new"));
    // Putting a new file in the place of a.vix would part the two names and leave b.vix with the
    // old text.
    EXPECT_EQ(ReadAll(strLink), QByteArray("new"));
}

TEST_F(WindowsFilesTest, DamagedContentIsKeptBesideBeforeItIsReplaced)
{
    const QString strPath = Path(QStringLiteral("CompanyInfo.cix"));
    // Says yes to whatever content it is given, so both saves below must keep what they replace.
    const auto fnKeep = [](const QByteArray&) { return true; };
    WriteFile(strPath, "damaged 1");
    ASSERT_TRUE(SaveFileData(strPath, "good", fnKeep));
    // The report may give the path with backslashes, while the test's paths have forward slashes,
    // so it is brought to the same form first.
    EXPECT_EQ(QDir::fromNativeSeparators(LastSaveReport().strKeptCopy), strPath + QStringLiteral(".damaged"));
    // The name ".damaged" is taken by now. The second copy must go to ".damaged.1" and leave the
    // first one as it is, or the earlier content would be lost.
    WriteFile(strPath, "damaged 2");
    ASSERT_TRUE(SaveFileData(strPath, "good", fnKeep));
    EXPECT_EQ(ReadAll(strPath + QStringLiteral(".damaged")), QByteArray("damaged 1"));
    EXPECT_EQ(ReadAll(strPath + QStringLiteral(".damaged.1")), QByteArray("damaged 2"));
    EXPECT_EQ(ReadAll(strPath), QByteArray("good"));
}

TEST_F(WindowsFilesTest, SavesOfOneFileAtOnceEachLeaveAWholeFile)
{
    const QString strPath = Path(QStringLiteral("shared.vix"));
    // The contents differ in letter and in length, so a mixture of two saves, a file cut short and
    // a tail left from a longer content all fail the comparison.
    const QByteArray arrContent[] = {QByteArray(200000, 'a'), QByteArray(150000, 'b'),
                                     QByteArray(100000, 'c')};
    std::vector<std::thread> arrThreads;
    std::atomic<int> nFailed{0};
    // Each thread has its own copy of the content and shares the path and the counter by
    // reference. Both outlive the threads, since these are joined before the test ends.
    for (const QByteArray& content : arrContent)
        arrThreads.emplace_back(
            [&, content]
            {
                // With three threads this makes 45 saves, and each must succeed: a save that meets
                // another has to wait for its turn, not give up.
                for (int i = 0; i < 15; ++i)
                    nFailed += SaveFileData(strPath, content) ? 0 : 1;
            });
    for (int i = 0; i < 30; ++i)
    {
        // A reader between the saves sees one whole content, never a mix.
        const QByteArray read = ReadAll(strPath);
        // An empty read is let pass, since the file may not be there before the first save is
        // done.
        if (!read.isEmpty())
        {
            // EXPECT and not ASSERT while the threads run: leaving the test early would destroy
            // threads not yet joined, which ends the whole program.
            EXPECT_TRUE(read == arrContent[0] || read == arrContent[1] || read == arrContent[2])
                << read.size();
        }
    }
    for (std::thread& thread : arrThreads)
        thread.join();
    EXPECT_EQ(nFailed, 0);
    const QByteArray last = ReadAll(strPath);
    // Which save came last is open, so any of the three contents will do, as long as it is whole.
    EXPECT_TRUE(last == arrContent[0] || last == arrContent[1] || last == arrContent[2]);
    // Wine's ReplaceFileW leaves a copy of its own ("rfNNNN.tmp") when another replace of the
    // file is under way; Windows' makes none. Ours are named after the file.
    QStringList arrStray = StrayFiles(m_dir.path(), {QStringLiteral("shared.vix")});
    arrStray.removeIf([](const QString& strName) { return strName.startsWith(QStringLiteral("rf")); });
    EXPECT_EQ(arrStray, QStringList());
}

TEST(WindowsPlacesTest, KnownFoldersComeFromTheSystemNotTheEnvironment)
{
    const QString strRoaming = KnownFolderPath(EKnownFolder::RoamingAppData);
    const QString strLocal = KnownFolderPath(EKnownFolder::LocalAppData);
    const QString strProgramData = KnownFolderPath(EKnownFolder::ProgramData);
    ASSERT_FALSE(strRoaming.isEmpty());
    ASSERT_FALSE(strLocal.isEmpty());
    ASSERT_FALSE(strProgramData.isEmpty());
    EXPECT_NE(strRoaming, strLocal);
    // The environment belongs to the whole process and so to the tests that run after this one,
    // which is why the old value is kept and put back. The checks in between are EXPECT, so that a
    // failure does not skip that.
    const QByteArray saved = qgetenv("APPDATA");
    qputenv("APPDATA", "C:\\somewhere-else");
    EXPECT_EQ(KnownFolderPath(EKnownFolder::RoamingAppData), strRoaming);
    EXPECT_EQ(UserCompanyInfoFile(), strRoaming + QStringLiteral("/Karvello/CompanyInfo.cix"));
    qputenv("APPDATA", saved);
    EXPECT_EQ(SiteCompanyInfoFile(), strProgramData + QStringLiteral("/Karvello/CompanyInfo.cix"));
}

TEST(WindowsPlacesTest, CompanyFileIsBesideAPortableCopyElseTheUsersOrTheSites)
{
    QTemporaryDir portable;
    ASSERT_TRUE(portable.isValid());
    const SCompanyInfoFiles beside = LocateCompanyInfoFiles(portable.path());
    EXPECT_EQ(beside.strLoad, portable.filePath(QStringLiteral("CompanyInfo.cix")));
    EXPECT_EQ(beside.strSave, beside.strLoad);
    // The folder of a portable copy is there already, so nothing has to be made before a save.
    EXPECT_FALSE(beside.bMakeFolder);

    // Installed under Program Files: never beside the program, whatever its rights.
    const QString strInstalled = KnownFolderPath(EKnownFolder::ProgramFiles) + QStringLiteral("/Karvello");
    EXPECT_EQ(ProgramPlace(strInstalled), EProgramPlace::kInstalled);
    // Windows paths may come in any case and with either separator, and the place must be judged
    // the same for all of them.
    EXPECT_EQ(ProgramPlace(strInstalled.toUpper().replace(u'/', u'\\')), EProgramPlace::kInstalled);
    // "Program Files" is also the beginning of "Program Files (x86)", so a plain comparison of
    // beginnings would take this folder for the other. The match has to end at a separator.
    EXPECT_NE(ProgramPlace(KnownFolderPath(EKnownFolder::ProgramFiles) + QStringLiteral(" (x86)/Karvello")),
              EProgramPlace::kInstalled);
    EXPECT_EQ(ProgramPlace(portable.path()), EProgramPlace::kOwnFolder);
    const QString strUser = UserCompanyInfoFile();
    // The test writes and then removes the real file of the user who runs it, so it stops here if
    // there is one.
    ASSERT_FALSE(QFileInfo::exists(strUser)) << "the test's Wine prefix has no user file";
    // With no user file yet, reading and saving part ways: the site's file is read, but a save
    // goes to the user's, whose folder may still have to be made.
    SCompanyInfoFiles installed = LocateCompanyInfoFiles(strInstalled);
    EXPECT_EQ(installed.strLoad, SiteCompanyInfoFile());
    EXPECT_EQ(installed.strSave, strUser);
    EXPECT_TRUE(installed.bMakeFolder);

    // Once the user saved, the user's own file is read.
    ASSERT_TRUE(CreateFolderOfFile(strUser));
    ASSERT_TRUE(SaveFileData(strUser, "<CompanyInfo/>"));
    // The places are looked up again, because the earlier result describes the moment before the
    // user's file was there.
    installed = LocateCompanyInfoFiles(strInstalled);
    EXPECT_EQ(installed.strLoad, strUser);
    // A file left here would stop the next run at the check for it above.
    QFile::remove(strUser);
}
} // namespace

namespace
{
TEST(WindowsPlacesTest, HistoryIsInTheUsersLocalDataAndItsSettingsInProgramDataThenAppData)
{
    // Case is folded on both sides, as two spellings of a Windows path that differ only in case
    // name the same folder.
    EXPECT_EQ(HistoryDataFolder().toCaseFolded(),
              (KnownFolderPath(EKnownFolder::LocalAppData) + QStringLiteral("/Karvello")).toCaseFolded());
    const SHistoryLocation byDefault = LocateHistory();
    EXPECT_EQ(byDefault.eKind, SHistoryLocation::kSqlite);
    EXPECT_EQ(QFileInfo(byDefault.strSqliteFile).fileName(), QStringLiteral("history.sqlite"));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString strSite =
        KnownFolderPath(EKnownFolder::ProgramData) + QStringLiteral("/Karvello/karvello.conf");
    const QString strUser =
        KnownFolderPath(EKnownFolder::RoamingAppData) + QStringLiteral("/Karvello/karvello.conf");
    // Both settings files lie in real folders of the system and the user, and the test removes
    // them at the end, so it must not go on if either one exists.
    ASSERT_FALSE(QFileInfo::exists(strSite) || QFileInfo::exists(strUser))
        << "the test's Wine prefix has none";
    ASSERT_TRUE(CreateFolderOfFile(strSite));
    WriteFile(strSite, "[history]\ndatabase=" + dir.filePath(QStringLiteral("site.sqlite")).toUtf8() + "\n");
    // With only the site's file there, its database is used. The user's file, added next, must win
    // over it while both exist.
    EXPECT_EQ(LocateHistory().strSqliteFile, dir.filePath(QStringLiteral("site.sqlite")));
    ASSERT_TRUE(CreateFolderOfFile(strUser));
    WriteFile(strUser, "[history]\ndatabase=" + dir.filePath(QStringLiteral("user.sqlite")).toUtf8() + "\n");
    EXPECT_EQ(LocateHistory().strSqliteFile, dir.filePath(QStringLiteral("user.sqlite")));
    // Settings left behind would stop the next run and point later lookups at a database in a
    // folder already deleted.
    QFile::remove(strSite);
    QFile::remove(strUser);
}
// A store the user cannot write (the read-only attribute, a share mounted read-only) is
// read as it stands.
TEST(WindowsPlacesTest, HistoryStoreMarkedReadOnlyIsListed)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString strFile = dir.filePath(QStringLiteral("履歴.sqlite"));
    {
        // The scope closes the store before the file is marked read-only, so the second store
        // starts from a finished file that nobody has open.
        CHistoryStore store;
        ASSERT_TRUE(store.Open(ParseHistoryAddress(strFile, false))) << store.LastError().toStdString();
        EXPECT_FALSE(store.IsReadOnly());
        ASSERT_TRUE(store.Record(MakeIssueFor(MakeDiagnosisXml(QStringLiteral("a")))));
    }
    ASSERT_TRUE(::SetFileAttributesW(WidePath(strFile).c_str(), FILE_ATTRIBUTE_READONLY));
    {
        CHistoryStore store;
        // The address is the same as before. Only the attribute differs, and Open must still
        // succeed and report the store as read-only.
        ASSERT_TRUE(store.Open(ParseHistoryAddress(strFile, false))) << store.LastError().toStdString();
        EXPECT_TRUE(store.IsReadOnly());
        QList<SHistoryRow> arrRows;
        ASSERT_TRUE(store.List(SHistoryQuery(), &arrRows)) << store.LastError().toStdString();
        // The one issue recorded above, found by a query with no conditions set.
        EXPECT_EQ(arrRows.size(), 1);
    }
    ::SetFileAttributesW(WidePath(strFile).c_str(), FILE_ATTRIBUTE_NORMAL);
}
} // namespace
// Plays another process's save: while it lives it holds a file open without sharing it, so others
// can neither open nor delete the file. The tests use it for a temporary file still being written
// and for a lock that is taken.
class CHeldOpen
{
public:
    // The share mode of 0 shuts out every other open. OPEN_ALWAYS makes the file if it is missing,
    // as for a lock, and keeps the content of one that is there, as for a temporary file.
    explicit CHeldOpen(const QString& strPath)
        : m_h(::CreateFileW(WidePath(strPath).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr))
    {
    }
    ~CHeldOpen()
    {
        if (IsHeld())
            ::CloseHandle(m_h);
    }
    // A copy would close the same handle a second time.
    CHeldOpen(const CHeldOpen&) = delete;
    CHeldOpen& operator=(const CHeldOpen&) = delete;
    // To be asserted after construction: if the open failed, nothing is held and the test would
    // prove nothing. CreateFileW reports failure with INVALID_HANDLE_VALUE, not null.
    bool IsHeld() const { return m_h != INVALID_HANDLE_VALUE; }

private:
    HANDLE m_h;
};

// The next save of a file removes what killed saves of it left, and only that: a running
// save's temporary file (open), other files' and other names stay.
TEST_F(WindowsFilesTest, NextSaveRemovesDeadTemporariesOnly)
{
    // Both turns use the same folder but different file names, so what the first leaves there does
    // not count as a leftover of the second file.
    for (const bool bExists : {true, false})
    {
        SCOPED_TRACE(bExists ? "file there" : "new file");
        const QString strName = bExists ? QStringLiteral("f.cix") : QStringLiteral("新規.cix");
        const QString strFile = Path(strName);
        if (bExists)
            WriteFile(strFile, "old");
        // The form of a save's temporary file is a dot, the file's name, two numbers joined by a
        // hyphen and ".tmp", here ".f.cix.4242-0.tmp". This one is closed, so its save is taken
        // for dead.
        const QString strDead = Path(u'.' + strName + QStringLiteral(".4242-0.tmp"));
        const QString strLive = Path(u'.' + strName + QStringLiteral(".4243-1.tmp"));
        // Each of these misses the form in one way: no numbers, the name of another file, and
        // neither the leading dot nor the numbers.
        const QStringList arrOthers = {u'.' + strName + QStringLiteral(".notanumber.tmp"),
                                       QStringLiteral(".other.cix.4242-0.tmp"),
                                       strName + QStringLiteral(".tmp")};
        WriteFile(strDead, QByteArray(4096, 'd'));
        WriteFile(strLive, "a save still writing");
        for (const QString& strOther : arrOthers)
            WriteFile(Path(strOther), "x");
        {
            // Held only during the save. It must be let go before the content is read below, since
            // the handle shares the file with nobody, the test included.
            CHeldOpen live(strLive);
            ASSERT_TRUE(live.IsHeld());
            ASSERT_TRUE(SaveFileData(strFile, "new"));
        }
        EXPECT_EQ(ReadAll(strFile), QByteArray("new"));
        EXPECT_FALSE(QFileInfo::exists(strDead));
        EXPECT_EQ(ReadAll(strLive), QByteArray("a save still writing"));
        for (const QString& strOther : arrOthers)
            EXPECT_TRUE(QFileInfo::exists(Path(strOther))) << qPrintable(strOther);
    }
}

// A change made under the lock sees what the file holds right then: changes made at the
// same moment by several threads, to a file there or one not yet made, all stay. One that
// declines leaves the file as it was.
TEST_F(WindowsFilesTest, ChangesUnderTheLockAtOnceAllStay)
{
    for (const bool bExists : {true, false})
    {
        SCOPED_TRACE(bExists ? "file there" : "new file");
        // Both turns start without content. The difference is whether the file exists, so the
        // second also has the threads compete to make it.
        const QString strFile = Path(bExists ? QStringLiteral("there.cix") : QStringLiteral("new.cix"));
        if (bExists)
            WriteFile(strFile, "");
        ExpectChangesAtOnceAllStay(strFile);
    }

    const QString strFile = Path(QStringLiteral("there.cix"));
    const QByteArray before = ReadAll(strFile);
    // Returning false from the callback declines the change. That counts as a save not made, with
    // an error code of its own, so a caller can tell it from a real failure.
    EXPECT_FALSE(ModifyFileData(strFile, [](const SCurrentFile&, SFileChange*) { return false; }));
    EXPECT_EQ(LastSaveReport().nError, kSaveDeclined);
    EXPECT_EQ(ReadAll(strFile), before);
    EXPECT_FALSE(ModifyFileData(Path(QStringLiteral("never.cix")),
                                [](const SCurrentFile&, SFileChange*) { return false; }));
    // Declining must not leave an empty file behind where there was none.
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("never.cix"))));
    EXPECT_EQ(StrayFiles(m_dir.path(), {QStringLiteral("there.cix"), QStringLiteral("new.cix")}),
              QStringList());
}

// A save whose lock another save holds waits only as long as it was told to, then fails
// and leaves the file as it was.
TEST_F(WindowsFilesTest, SaveWaitsForTheLockOnlyAsLongAsAsked)
{
    const QString strFile = Path(QStringLiteral("busy.vix"));
    WriteFile(strFile, "old");
    // The lock of a file lies beside it, named "~", the file's name and ".lock". If that name
    // changes, this holds the wrong file, the save goes through and the test fails.
    CHeldOpen otherSave(Path(QStringLiteral("~busy.vix.lock")));
    ASSERT_TRUE(otherSave.IsHeld());
    const auto start = std::chrono::steady_clock::now();
    // The last argument is the longest wait for the lock, in milliseconds.
    EXPECT_FALSE(SaveFileData(strFile, "new", {}, 200));
    EXPECT_EQ(LastSaveReport().nError, kSaveLockTimedOut);
    // The limit is far below kLockWaitMs, which shows that the wait asked for was used, yet it
    // leaves room for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kLockWaitMs / 2));
    EXPECT_EQ(ReadAll(strFile), QByteArray("old"));
}

TEST_F(WindowsFilesTest, CurrentFileIsReadAsItIs)
{
    WriteFile(Path(QStringLiteral("車両.vix")), "content");
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("folder")));
    struct SCase
    {
        const char* pszName;
        SCurrentFile expected;
    };
    // The expected values are exists, readable and content. A missing file counts as readable and
    // empty, so a caller can begin a new one. A folder or a device name counts as there but not
    // readable, so it is not mistaken for an empty file.
    const SCase arrCases[] = {
        {"車両.vix", {true, true, "content"}},
        {"missing.vix", {false, true, {}}},
        {"folder", {true, false, {}}},
        {"NUL.vix", {true, false, {}}},
    };
    for (const SCase& c : arrCases)
    {
        const SCurrentFile current = ReadCurrentFile(Path(QString::fromUtf8(c.pszName)));
        EXPECT_EQ(current.bExists, c.expected.bExists) << c.pszName;
        EXPECT_EQ(current.bReadable, c.expected.bReadable) << c.pszName;
        EXPECT_EQ(current.data, c.expected.data) << c.pszName;
    }
}
