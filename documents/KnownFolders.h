#pragma once

#include <QString>

#include <string>

// The Windows folders the program keeps its files in, as the system names them (the
// user's and the machine's Known Folders, never guessed from the environment).
enum class EKnownFolder
{
    RoamingAppData, // %APPDATA%: the user's settings, which follow a roaming profile
    LocalAppData,   // %LOCALAPPDATA%: the user's data of this machine
    ProgramData,    // %PROGRAMDATA%: the site's defaults
    ProgramFiles,   // where installers put 64-bit programs
};

// The folder's full path with forward slashes; empty when the system has none for it.
QString KnownFolderPath(EKnownFolder eFolder);

// A path as the wide-character file functions take it: native separators, absolute, and
// past MAX_PATH with the "\\?\" prefix so that long paths open too.
std::wstring WidePath(const QString& strPath);

// True when the file name is one of the reserved device names (CON, PRN, AUX, NUL,
// COM1-COM9, LPT1-LPT9), with or without an extension ("NUL.vix" is the null device),
// which the system opens as a device wherever the path points.
bool IsReservedDeviceName(const QString& strPath);

// True when both paths name one file (the same volume and file index: links, 8.3 names
// and other spellings included); false when either cannot be opened.
bool IsSameFile(const QString& strPath, const QString& strOther);
