/*
 * Asks Windows for its folders, prepares Qt paths for the wide-character calls, and tells device
 * names and identical files apart. IsSameFile builds on the other functions: it screens both names
 * as text, then FileIdentity opens each path in the form WidePath gives it. No state passes from
 * one call to the next.
 */
#include "KnownFolders.h"

#include <QDir>
#include <QFileInfo>

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

QString KnownFolderPath(EKnownFolder eFolder)
{
    // A value outside the enumeration matches no case and gets the roaming folder, so the pointer
    // is valid at the call below.
    const KNOWNFOLDERID* pId = &FOLDERID_RoamingAppData;
    switch (eFolder)
    {
    case EKnownFolder::RoamingAppData:
        pId = &FOLDERID_RoamingAppData;
        break;
    case EKnownFolder::LocalAppData:
        pId = &FOLDERID_LocalAppData;
        break;
    case EKnownFolder::ProgramData:
        pId = &FOLDERID_ProgramData;
        break;
    case EKnownFolder::ProgramFiles:
        pId = &FOLDERID_ProgramFiles;
        break;
    }
    // Starts null because the free below runs after a failed call too, and CoTaskMemFree accepts
    // null.
    PWSTR pszPath = nullptr;
    QString strPath;
    // KF_FLAG_DONT_VERIFY: the path is wanted even before the folder exists.
    if (SUCCEEDED(::SHGetKnownFolderPath(*pId, KF_FLAG_DONT_VERIFY, nullptr, &pszPath)) && pszPath)
        strPath = QDir::fromNativeSeparators(QString::fromWCharArray(pszPath));
    ::CoTaskMemFree(pszPath);
    return strPath;
}

std::wstring WidePath(const QString& strPath)
{
    // The "\\?\" prefix turns off the system's own path clean-up, so the path must be absolute and
    // have backslashes before it is added.
    QString strNative = QDir::toNativeSeparators(QFileInfo(strPath).absoluteFilePath());
    // MAX_PATH counts the terminating null; a folder must leave room for an 8.3 name.
    if (strNative.size() >= MAX_PATH - 12 && !strNative.startsWith(QStringLiteral("\\\\?\\")))
    {
        // \\server\share\a becomes \\?\UNC\server\share\a, as mid(2) drops the two leading
        // backslashes; C:\a only gets the prefix in front.
        if (strNative.startsWith(QStringLiteral("\\\\")))
            strNative = QStringLiteral("\\\\?\\UNC\\") + strNative.mid(2);
        else
            strNative = QStringLiteral("\\\\?\\") + strNative;
    }
    return strNative.toStdWString();
}

bool IsReservedDeviceName(const QString& strPath)
{
    QString strName = QFileInfo(strPath).fileName();
    // The system drops the extension, then trailing spaces and dots: "nul .txt" is NUL too.
    strName = strName.left(strName.indexOf(u'.') < 0 ? strName.size() : strName.indexOf(u'.'));
    // For "nul .txt" the cut at the first dot leaves "nul " with its space, which goes here.
    while (strName.endsWith(u' '))
        strName.chop(1);
    strName = strName.toUpper();
    static const QStringList kPlain{QStringLiteral("CON"),    QStringLiteral("PRN"),
                                    QStringLiteral("AUX"),    QStringLiteral("NUL"),
                                    QStringLiteral("CONIN$"), QStringLiteral("CONOUT$")};
    if (kPlain.contains(strName))
        return true;
    // Exactly four characters: COM1 goes on to the digit test, while COM10 is an ordinary name.
    if (strName.size() == 4 &&
        (strName.startsWith(QStringLiteral("COM")) || strName.startsWith(QStringLiteral("LPT"))))
    {
        // The superscript digits ¹ ² ³ name ports as well.
        const QChar c = strName.at(3);
        return (c >= u'1' && c <= u'9') || c == QChar(0x00B9) || c == QChar(0x00B2) || c == QChar(0x00B3);
    }
    return false;
}

namespace
{
bool FileIdentity(const QString& strPath, BY_HANDLE_FILE_INFORMATION* pInfo)
{
    // No access needed to read the identity; folders open with backup semantics.
    const HANDLE h =
        ::CreateFileW(WidePath(strPath).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    const bool bOk = ::GetFileInformationByHandle(h, pInfo);
    ::CloseHandle(h);
    return bOk;
}
} // namespace

bool IsSameFile(const QString& strPath, const QString& strOther)
{
    BY_HANDLE_FILE_INFORMATION info{};
    BY_HANDLE_FILE_INFORMATION other{};
    // The name tests come first, so that a reserved name is not opened as a device just to be
    // compared.
    if (IsReservedDeviceName(strPath) || IsReservedDeviceName(strOther) || !FileIdentity(strPath, &info) ||
        !FileIdentity(strOther, &other))
        return false;
    // A file index is unique only within its volume, hence the serial number; its 64 bits come in
    // two halves.
    return info.dwVolumeSerialNumber == other.dwVolumeSerialNumber &&
           info.nFileIndexHigh == other.nFileIndexHigh && info.nFileIndexLow == other.nFileIndexLow;
}
