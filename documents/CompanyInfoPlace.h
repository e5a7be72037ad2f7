#pragma once

#include <QString>

// Where the company information file of a program is read from and saved to.
struct SCompanyInfoFiles
{
    QString strLoad;
    QString strSave;
    // Saving to the user's own file, whose folder the first save makes.
    bool bMakeFolder = false;
};

// "CompanyInfo.cix" beside the program while the program's folder can be written (a copy
// in the user's home, a portable folder). Where it cannot (an installed package), every
// user keeps their own file in their configuration folder: it is read when it exists,
// otherwise the file beside the program (a site-wide default an administrator put
// there), and saves go to the user's own file. Asked again before every load, since the
// first save changes the answer.
SCompanyInfoFiles LocateCompanyInfoFiles(const QString& strProgramDir);

// The user's own company file: $XDG_CONFIG_HOME/karvello/CompanyInfo.cix, that is
// ~/.config/karvello/CompanyInfo.cix by default.
QString UserCompanyInfoFile();

// True when this process may create files in the folder. As for files, root is refused
// a folder with no write bit at all, and nobody writes on a read-only file system.
bool FolderMayBeWritten(const QString& strDir);

// Creates the missing folders above a file about to be saved, private to the user (0700)
// as configuration folders are. True when the folder is there afterwards.
bool CreateFolderOfFile(const QString& strFile);
