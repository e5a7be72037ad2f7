#pragma once

#include <QString>
#include <QStringList>

#include <sys/types.h>

// Where the company information file of a program is read from and saved to.
struct SCompanyInfoFiles
{
    QString strLoad;
    QString strSave;
    // Saving to the user's own file, whose folder the first save makes.
    bool bMakeFolder = false;
};

// What a program's folder says about where its company file lives.
enum class EProgramPlace
{
    // A folder of its own that it may write (a portable copy): the file beside it.
    kOwnFolder,
    // A folder of its own that it cannot write (a shared copy): each user's own file,
    // else the default beside the program.
    kReadOnlyFolder,
    // The bin folder of a prefix that holds the installed share/karvello (the package,
    // cmake --install), or a build folder: each user's own file, else the site default.
    kInstalled,
};

// Decided from where the program runs, never from where it was configured to go: a
// build installed into the home is installed, and the build folder's programs (in
// build/ui and build/cli, folders of CMake's, not of their own) read the same file.
EProgramPlace ProgramPlace(const QString& strProgramDir);

// Where each kind of place reads and saves:
// - installed: the user's own file when it exists, otherwise the site-wide default
//   (SiteCompanyInfoFile); saves go to the user's own file, never beside the program,
//   also for root, who could write there;
// - a read-only folder of its own: the user's own file when it exists, otherwise
//   "CompanyInfo.cix" beside the program; saves go to the user's own file;
// - a writable folder of its own: "CompanyInfo.cix" beside the program.
//
// Asked again before every load, since the first save changes the answer.
SCompanyInfoFiles LocateCompanyInfoFiles(const QString& strProgramDir);

// The user's own company file: $XDG_CONFIG_HOME/karvello/CompanyInfo.cix, that is
// ~/.config/karvello/CompanyInfo.cix by default.
QString UserCompanyInfoFile();

// The places of a site-wide default, in the order they are looked up:
// karvello/CompanyInfo.cix in each absolute folder of $XDG_CONFIG_DIRS (/etc/xdg when
// it is unset or names none).
QStringList SiteCompanyInfoCandidates();

// The site-wide default: the first of the candidates that exists, otherwise the first
// candidate (where a new default goes, so that it is the one read afterwards).
QString SiteCompanyInfoFile();

// True when this process may create files in the folder. As for files, root is refused
// a folder with no write bit at all, and nobody writes on a read-only file system.
bool FolderMayBeWritten(const QString& strDir);

// Creates the missing folders above a file about to be saved with the given mode:
// private to the user (0700) as configuration folders are, or readable by everyone for
// a site-wide default. The mode is set as given, whatever the umask. True when the
// folder is there afterwards.
bool CreateFolderOfFile(const QString& strFile, mode_t nMode = 0700);
