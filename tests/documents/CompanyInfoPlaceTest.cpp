#include "CompanyInfoPlace.h"
#include "ScopedEnv.h"
#include "XdgFolders.h"
#include "XmlDocCompanyInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include <sys/stat.h>

namespace
{
enum EWhich
{
    kBeside,
    kUser,
    kSite,    // the site default that exists, in the second folder of XDG_CONFIG_DIRS
    kNewSite, // no site default anywhere: the place in the first folder
};

struct SPlaceCase
{
    const char* pszName;
    bool bInstalled;
    bool bProgramDirWritable;
    bool bBesideExists;
    bool bSiteExists;
    bool bUserExists;
    EWhich eLoad;
    EWhich eSave;
};

const SPlaceCase s_arrPlaceCases[] = {
    // A program in a folder of its own, writable: the file beside it, whatever else exists.
    {"WritableFolderNoFiles", false, true, false, false, false, kBeside, kBeside},
    {"WritableFolderIgnoresUserFile", false, true, true, false, true, kBeside, kBeside},
    {"WritableFolderIgnoresSiteDefault", false, true, false, true, false, kBeside, kBeside},
    // ... read-only: the user's own file once it exists, else the one beside the program.
    {"ReadOnlyFolderNoFiles", false, false, false, false, false, kBeside, kUser},
    {"ReadOnlyFolderBesideFile", false, false, true, true, false, kBeside, kUser},
    {"ReadOnlyFolderUserFile", false, false, false, false, true, kUser, kUser},
    {"ReadOnlyFolderUserFileOverBesideFile", false, false, true, false, true, kUser, kUser},
    // Installed (its prefix holds share/karvello): never beside itself, even where it
    // could write there (root); the user's own file, else the site default.
    {"InstalledNoFiles", true, true, false, false, false, kNewSite, kUser},
    {"InstalledWritableFolderIgnoresBesideFile", true, true, true, false, false, kNewSite, kUser},
    {"InstalledSiteDefault", true, true, true, true, false, kSite, kUser},
    {"InstalledReadOnlyFolderSiteDefault", true, false, true, true, false, kSite, kUser},
    {"InstalledUserFileOverSiteDefault", true, true, true, true, true, kUser, kUser},
};

void WriteCompany(const QString& strPath, const QString& strName)
{
    CXmlDocCompanyInfo doc;
    doc.m_strFilePath = strPath;
    doc.m_strName = strName;
    ASSERT_TRUE(CreateFolderOfFile(strPath));
    ASSERT_TRUE(doc.Save()) << strPath.toStdString();
}
} // namespace

// A program folder "bin" and a configuration folder "config" that XDG_CONFIG_HOME names.
class CompanyInfoFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("bin")));
        m_pEnv = std::make_unique<CScopedEnv>("XDG_CONFIG_HOME", QFile::encodeName(ConfigDir()));
        m_pSiteEnv = std::make_unique<CScopedEnv>(
            "XDG_CONFIG_DIRS",
            QFile::encodeName(SiteDir(QStringLiteral("xdg-a")) + u':' + SiteDir(QStringLiteral("xdg-b"))));
    }
    void TearDown() override
    {
        // Writable again, so that the temporary folder can be removed.
        ::chmod(QFile::encodeName(ProgramDir()).constData(), 0755);
        m_pEnv.reset();
        m_pSiteEnv.reset();
    }
    QString ProgramDir() const { return m_dir.filePath(QStringLiteral("bin")); }
    QString ConfigDir() const { return m_dir.filePath(QStringLiteral("config")); }
    QString Beside() const { return ProgramDir() + QStringLiteral("/CompanyInfo.cix"); }
    QString User() const { return ConfigDir() + QStringLiteral("/karvello/CompanyInfo.cix"); }
    QString SiteDir(const QString& strName) const { return m_dir.filePath(strName); }
    QString Site() const
    {
        return SiteDir(QStringLiteral("xdg-b")) + QStringLiteral("/karvello/CompanyInfo.cix");
    }
    QString NewSite() const
    {
        return SiteDir(QStringLiteral("xdg-a")) + QStringLiteral("/karvello/CompanyInfo.cix");
    }
    // What an install brings beside the program's bin folder.
    void MakeInstalled() { ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("share/karvello"))); }
    QString Path(EWhich eWhich) const
    {
        switch (eWhich)
        {
        case kBeside:
            return Beside();
        case kUser:
            return User();
        case kSite:
            return Site();
        case kNewSite:
            return NewSite();
        }
        return {};
    }
    void MakeProgramDirReadOnly()
    {
        ASSERT_EQ(::chmod(QFile::encodeName(ProgramDir()).constData(), 0555), 0);
    }

    QTemporaryDir m_dir;
    std::unique_ptr<CScopedEnv> m_pEnv;
    std::unique_ptr<CScopedEnv> m_pSiteEnv;
};

class CompanyInfoPlace : public CompanyInfoFiles, public ::testing::WithParamInterface<SPlaceCase>
{
};

TEST_P(CompanyInfoPlace, ChoosesTheFilesToLoadAndSave)
{
    const SPlaceCase& c = GetParam();
    if (c.bBesideExists)
        WriteCompany(Beside(), QStringLiteral("site"));
    if (c.bSiteExists)
        WriteCompany(Site(), QStringLiteral("site"));
    if (c.bUserExists)
        WriteCompany(User(), QStringLiteral("user"));
    if (c.bInstalled)
        MakeInstalled();
    if (!c.bProgramDirWritable)
        MakeProgramDirReadOnly();

    EXPECT_EQ(FolderMayBeWritten(ProgramDir()), c.bProgramDirWritable);
    const SCompanyInfoFiles files = LocateCompanyInfoFiles(ProgramDir());
    EXPECT_EQ(files.strLoad, Path(c.eLoad));
    EXPECT_EQ(files.strSave, Path(c.eSave));
    EXPECT_EQ(files.bMakeFolder, c.eSave == kUser);
}

INSTANTIATE_TEST_SUITE_P(Cases, CompanyInfoPlace, testing::ValuesIn(s_arrPlaceCases),
                         [](const testing::TestParamInfo<SPlaceCase>& caseInfo)
                         { return caseInfo.param.pszName; });

// The whole road of the first save of a program in a read-only folder of its own (a
// shared portable copy): nothing in the user's home yet, a default beside the program.
// The save makes the folders and the next load reads the user's file, while the default
// stays as the administrator left it.
TEST_F(CompanyInfoFiles, FirstSaveFromAReadOnlyFolderMakesTheUsersOwnFile)
{
    WriteCompany(Beside(), QStringLiteral("site"));
    MakeProgramDirReadOnly();

    CXmlDocCompanyInfo doc;
    doc.m_strFilePath = LocateCompanyInfoFiles(ProgramDir()).strLoad;
    ASSERT_TRUE(doc.Load());
    EXPECT_EQ(doc.m_strName, QStringLiteral("site"));

    doc.m_strName = QStringLiteral("user");
    doc.m_strFilePath = LocateCompanyInfoFiles(ProgramDir()).strSave;
    ASSERT_TRUE(CreateFolderOfFile(doc.m_strFilePath));
    ASSERT_TRUE(doc.Save());
    EXPECT_EQ(QFileInfo(ConfigDir()).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    EXPECT_EQ(QFileInfo(ConfigDir() + QStringLiteral("/karvello")).permissions() &
                  (QFile::ReadGroup | QFile::ReadOther),
              0);

    CXmlDocCompanyInfo again;
    again.m_strFilePath = LocateCompanyInfoFiles(ProgramDir()).strLoad;
    EXPECT_EQ(again.m_strFilePath, User());
    ASSERT_TRUE(again.Load());
    EXPECT_EQ(again.m_strName, QStringLiteral("user"));

    CXmlDocCompanyInfo site;
    site.m_strFilePath = Beside();
    ASSERT_TRUE(site.Load());
    EXPECT_EQ(site.m_strName, QStringLiteral("site"));
}

TEST_F(CompanyInfoFiles, UserFileFollowsTheConfigurationFolderOrTheHome)
{
    EXPECT_EQ(UserCompanyInfoFile(), User());
    CScopedEnv noConfig("XDG_CONFIG_HOME", QByteArray());
    CScopedEnv home("HOME", QFile::encodeName(m_dir.path()));
    EXPECT_EQ(UserCompanyInfoFile(), m_dir.filePath(QStringLiteral(".config/karvello/CompanyInfo.cix")));
}

// The user's folders by the XDG rules: a value that names no folder by its full path
// would make the files depend on where the program was started, and counts as unset.
TEST(XdgFolders, RelativeOrEmptyValuesGiveTheHomeDefaults)
{
    const QTemporaryDir home;
    const CScopedEnv homeEnv("HOME", QFile::encodeName(home.path()));
    const struct
    {
        const char* pszValue;
        QString strConfig;
        QString strData;
    } arrCases[] = {
        {"/srv/clerk/conf", QStringLiteral("/srv/clerk/conf"), QStringLiteral("/srv/clerk/conf")},
        {"/srv/clerk/./conf/", QStringLiteral("/srv/clerk/conf"), QStringLiteral("/srv/clerk/conf")},
        {"", home.filePath(QStringLiteral(".config")), home.filePath(QStringLiteral(".local/share"))},
        {"conf", home.filePath(QStringLiteral(".config")), home.filePath(QStringLiteral(".local/share"))},
        {"./conf", home.filePath(QStringLiteral(".config")), home.filePath(QStringLiteral(".local/share"))},
    };
    for (const auto& c : arrCases)
    {
        const CScopedEnv config("XDG_CONFIG_HOME", c.pszValue);
        const CScopedEnv data("XDG_DATA_HOME", c.pszValue);
        EXPECT_EQ(XdgConfigHome(), c.strConfig) << c.pszValue;
        EXPECT_EQ(XdgDataHome(), c.strData) << c.pszValue;
        EXPECT_EQ(UserCompanyInfoFile(), c.strConfig + QStringLiteral("/karvello/CompanyInfo.cix"))
            << c.pszValue;
    }
}

TEST_F(CompanyInfoFiles, FoldersThatCannotTakeTheFile)
{
    // A missing folder and a file are no folders to write in.
    EXPECT_FALSE(FolderMayBeWritten(m_dir.filePath(QStringLiteral("missing"))));
    WriteCompany(Beside(), QStringLiteral("x"));
    EXPECT_FALSE(FolderMayBeWritten(Beside()));
    // Below a file no folder can be made, so the save that follows fails and says so.
    EXPECT_FALSE(CreateFolderOfFile(Beside() + QStringLiteral("/karvello/CompanyInfo.cix")));
    EXPECT_TRUE(CreateFolderOfFile(Beside()));
}

// Root at an installed program, whose folder it could write: the site default is read,
// the save makes the user's own file and nothing appears beside the program.
TEST_F(CompanyInfoFiles, InstalledProgramNeverWritesBesideItself)
{
    WriteCompany(Site(), QStringLiteral("site"));
    MakeInstalled();
    ASSERT_TRUE(FolderMayBeWritten(ProgramDir()));

    CXmlDocCompanyInfo doc;
    doc.m_strFilePath = LocateCompanyInfoFiles(ProgramDir()).strLoad;
    ASSERT_TRUE(doc.Load());
    EXPECT_EQ(doc.m_strName, QStringLiteral("site"));

    doc.m_strName = QStringLiteral("user");
    const SCompanyInfoFiles files = LocateCompanyInfoFiles(ProgramDir());
    doc.m_strFilePath = files.strSave;
    ASSERT_TRUE(files.bMakeFolder && CreateFolderOfFile(doc.m_strFilePath));
    ASSERT_TRUE(doc.Save());

    EXPECT_FALSE(QFileInfo::exists(Beside()));
    EXPECT_EQ(LocateCompanyInfoFiles(ProgramDir()).strLoad, User());
    CXmlDocCompanyInfo site;
    site.m_strFilePath = Site();
    ASSERT_TRUE(site.Load());
    EXPECT_EQ(site.m_strName, QStringLiteral("site"));
}

// Installed or not is told by the folder the program runs from, wherever the build was
// configured to go: a home install (~/.local/bin) is installed as /usr/bin is.
TEST_F(CompanyInfoFiles, ProgramPlaceIsToldByTheProgramsFolder)
{
    QDir top(m_dir.path());
    for (const char* pszDir :
         {"home/.local/bin", "home/.local/share/karvello/examples", "usr/bin", "usr/share/karvello",
          "alone/bin", "tools", "share/karvello", "build/ui", "shared"})
        ASSERT_TRUE(top.mkpath(QString::fromUtf8(pszDir)));
    // /bin -> usr/bin, as on a merged-/usr system.
    ASSERT_TRUE(
        QFile::link(m_dir.filePath(QStringLiteral("usr/bin")), m_dir.filePath(QStringLiteral("bin-link"))));
    QFile script(m_dir.filePath(QStringLiteral("build/ui/cmake_install.cmake")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.close();
    ASSERT_EQ(::chmod(QFile::encodeName(m_dir.filePath(QStringLiteral("shared"))).constData(), 0555), 0);

    const struct
    {
        const char* pszDir;
        EProgramPlace ePlace;
    } arrCases[] = {
        {"home/.local/bin", EProgramPlace::kInstalled},
        {"home/.local/bin/", EProgramPlace::kInstalled},
        {"usr/bin", EProgramPlace::kInstalled},
        {"bin-link", EProgramPlace::kInstalled},
        // A bin folder without the installed data beside it is a folder of its own, and
        // so is a folder of another name beside share/karvello.
        {"alone/bin", EProgramPlace::kOwnFolder},
        {"tools", EProgramPlace::kOwnFolder},
        {"build/ui", EProgramPlace::kInstalled},
        {"shared", EProgramPlace::kReadOnlyFolder},
    };
    for (const auto& c : arrCases)
        EXPECT_EQ(ProgramPlace(m_dir.filePath(QString::fromUtf8(c.pszDir))), c.ePlace) << c.pszDir;
    // This build's own programs read the file the installed ones would, the desktop
    // program in build/ui and the tool in build/cli alike.
    EXPECT_EQ(ProgramPlace(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath()),
              EProgramPlace::kInstalled);
    ::chmod(QFile::encodeName(m_dir.filePath(QStringLiteral("shared"))).constData(), 0755);
}

TEST(CompanyInfoSite, CandidatesFollowTheConfigurationFolders)
{
    const QString strDefault = QStringLiteral("/etc/xdg/karvello/CompanyInfo.cix");
    const struct
    {
        const char* pszDirs; // nullptr: unset
        QStringList arrExpected;
    } arrCases[] = {
        {nullptr, {strDefault}},
        {"", {strDefault}},
        {"/opt/site:/etc/xdg/", {"/opt/site/karvello/CompanyInfo.cix", strDefault}},
        // Empty and relative entries are skipped; none left gives the default.
        {"relative::/srv/conf", {"/srv/conf/karvello/CompanyInfo.cix"}},
        {"relative:", {strDefault}},
    };
    for (const auto& c : arrCases)
    {
        CScopedEnv env("XDG_CONFIG_DIRS", c.pszDirs ? QByteArray(c.pszDirs) : QByteArray());
        EXPECT_EQ(SiteCompanyInfoCandidates(), c.arrExpected) << (c.pszDirs ? c.pszDirs : "(unset)");
    }
}

// The site default's folder must be readable by every user whatever root's umask; a
// user's own folder stays private.
TEST_F(CompanyInfoFiles, NewFoldersTakeTheirModeWhateverTheUmask)
{
    const mode_t nOldMask = ::umask(077);
    const bool bSite =
        CreateFolderOfFile(m_dir.filePath(QStringLiteral("etc/xdg/karvello/CompanyInfo.cix")), 0755);
    const bool bUser = CreateFolderOfFile(m_dir.filePath(QStringLiteral("home/karvello/CompanyInfo.cix")));
    ::umask(nOldMask);
    ASSERT_TRUE(bSite && bUser);
    const auto Mode = [this](const char* pszDir)
    {
        struct stat st
        {
        };
        EXPECT_EQ(::stat(QFile::encodeName(m_dir.filePath(QString::fromUtf8(pszDir))).constData(), &st), 0);
        return st.st_mode & 07777;
    };
    EXPECT_EQ(Mode("etc"), 0755u);
    EXPECT_EQ(Mode("etc/xdg/karvello"), 0755u);
    EXPECT_EQ(Mode("home/karvello"), 0700u);
    // The existing folder above them keeps its mode.
    EXPECT_EQ(Mode("."), 0700u);
}
