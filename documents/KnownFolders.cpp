#include "KnownFolders.h"

#include <QDir>
#include <QFileInfo>

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

QString KnownFolderPath(EKnownFolder eFolder)
{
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
    QString strNative = QDir::toNativeSeparators(QFileInfo(strPath).absoluteFilePath());
    // MAX_PATH counts the terminating null; a folder must leave room for an 8.3 name.
    if (strNative.size() >= MAX_PATH - 12 && !strNative.startsWith(QStringLiteral("\\\\?\\")))
    {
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
    while (strName.endsWith(u' '))
        strName.chop(1);
    strName = strName.toUpper();
    static const QStringList kPlain{QStringLiteral("CON"),    QStringLiteral("PRN"),
                                    QStringLiteral("AUX"),    QStringLiteral("NUL"),
                                    QStringLiteral("CONIN$"), QStringLiteral("CONOUT$")};
    if (kPlain.contains(strName))
        return true;
    if (strName.size() == 4 &&
        (strName.startsWith(QStringLiteral("COM")) || strName.startsWith(QStringLiteral("LPT"))))
    {
        // The superscript digits ¹ ² ³ name ports as well.
        const QChar c = strName.at(3);
        return (c >= u'1' && c <= u'9') || c == QChar(0x00B9) || c == QChar(0x00B2) || c == QChar(0x00B3);
    }
    return false;
}
