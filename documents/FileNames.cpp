#include "FileNames.h"

bool HasExtension(const QString& strName, const QString& strExt)
{
    const qsizetype nSlash = strName.lastIndexOf(u'/');
    const qsizetype nLength = strName.size() - (nSlash + 1);
    // ".vix" alone is a hidden file's name, not an extension.
    return nLength > strExt.size() + 1 && strName.endsWith(strExt, Qt::CaseInsensitive) &&
           strName[strName.size() - strExt.size() - 1] == u'.';
}

QString WithDefaultExtension(const QString& strPath, const QString& strExt)
{
    if (strPath.isEmpty() || strPath.endsWith(u'/') || HasExtension(strPath, strExt))
        return strPath;
    // "my." means the name with our extension, not "my..vix".
    return strPath + (strPath.endsWith(u'.') ? QString() : QStringLiteral(".")) + strExt;
}

QString WithoutDefaultExtension(const QString& strName, const QString& strExt)
{
    if (!HasExtension(strName, strExt) || !strName.endsWith(u'.' + strExt, Qt::CaseSensitive))
        return strName;
    return strName.left(strName.size() - strExt.size() - 1);
}
