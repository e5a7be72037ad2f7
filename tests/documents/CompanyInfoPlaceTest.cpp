#include "CompanyInfoPlace.h"
#include "ScopedEnv.h"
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
    kUser
};

struct SPlaceCase
{
    const char* pszName;
    bool bProgramDirWritable;
    bool bBesideExists;
    bool bUserExists;
    EWhich eLoad;
    EWhich eSave;
};

const SPlaceCase s_arrPlaceCases[] = {
    // A writable program folder keeps the file beside the program, whatever else exists.
    {"WritableFolderNoFiles", true, false, false, kBeside, kBeside},
    {"WritableFolderIgnoresUserFile", true, true, true, kBeside, kBeside},
    // An installed program: the user's own file once it exists, else the site-wide default.
    {"ReadOnlyFolderNoFiles", false, false, false, kBeside, kUser},
    {"ReadOnlyFolderSiteDefault", false, true, false, kBeside, kUser},
    {"ReadOnlyFolderUserFile", false, false, true, kUser, kUser},
    {"ReadOnlyFolderUserFileOverSiteDefault", false, true, true, kUser, kUser},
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
    }
    void TearDown() override
    {
        // Writable again, so that the temporary folder can be removed.
        ::chmod(QFile::encodeName(ProgramDir()).constData(), 0755);
        m_pEnv.reset();
    }
    QString ProgramDir() const { return m_dir.filePath(QStringLiteral("bin")); }
    QString ConfigDir() const { return m_dir.filePath(QStringLiteral("config")); }
    QString Beside() const { return ProgramDir() + QStringLiteral("/CompanyInfo.cix"); }
    QString User() const { return ConfigDir() + QStringLiteral("/karvello/CompanyInfo.cix"); }
    void MakeProgramDirReadOnly()
    {
        ASSERT_EQ(::chmod(QFile::encodeName(ProgramDir()).constData(), 0555), 0);
    }

    QTemporaryDir m_dir;
    std::unique_ptr<CScopedEnv> m_pEnv;
};

class CompanyInfoPlace : public CompanyInfoFiles, public ::testing::WithParamInterface<SPlaceCase>
{
};

TEST_P(CompanyInfoPlace, ChoosesTheFilesToLoadAndSave)
{
    const SPlaceCase& c = GetParam();
    if (c.bBesideExists)
        WriteCompany(Beside(), QStringLiteral("site"));
    if (c.bUserExists)
        WriteCompany(User(), QStringLiteral("user"));
    if (!c.bProgramDirWritable)
        MakeProgramDirReadOnly();

    EXPECT_EQ(FolderMayBeWritten(ProgramDir()), c.bProgramDirWritable);
    const SCompanyInfoFiles files = LocateCompanyInfoFiles(ProgramDir());
    EXPECT_EQ(files.strLoad, c.eLoad == kBeside ? Beside() : User());
    EXPECT_EQ(files.strSave, c.eSave == kBeside ? Beside() : User());
    EXPECT_EQ(files.bMakeFolder, c.eSave == kUser);
}

INSTANTIATE_TEST_SUITE_P(Cases, CompanyInfoPlace, testing::ValuesIn(s_arrPlaceCases),
                         [](const testing::TestParamInfo<SPlaceCase>& info) { return info.param.pszName; });

// The whole road of an installed program's first save: nothing in the user's home yet,
// a site-wide default beside the program. The save makes the folders and the next load
// reads the user's file, while the default stays as the administrator left it.
TEST_F(CompanyInfoFiles, FirstSaveOfAnInstalledProgramMakesTheUsersOwnFile)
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
