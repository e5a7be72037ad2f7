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

// The folder the programs are installed into when the build installs them under a
// system prefix (/usr), as the package does; empty for every other build. Decided when
// the program is built: an installed program must never write beside itself, whatever
// rights the user running it has.
QString SystemProgramDir();

// True when strProgramDir is strSystemDir (symbolic links resolved on both sides).
bool IsSystemProgramDir(const QString& strProgramDir, const QString& strSystemDir = SystemProgramDir());

// A program installed under a system prefix (strSystemDir) never writes beside itself:
// it reads the user's own file when it exists, otherwise the site-wide default
// (SiteCompanyInfoFile), and saves to the user's own file.
//
// Everywhere else (a build folder, a copy in the user's home, a portable folder)
// "CompanyInfo.cix" beside the program is the file while the program's folder can be
// written. Where it cannot, every user keeps their own file: it is read when it exists,
// otherwise the file beside the program, and saves go to the user's own file.
//
// Asked again before every load, since the first save changes the answer.
SCompanyInfoFiles LocateCompanyInfoFiles(const QString& strProgramDir,
                                         const QString& strSystemDir = SystemProgramDir());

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
