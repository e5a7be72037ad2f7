/*
 * Both folders come from one lookup: an absolute path in the environment variable wins, tidied by
 * cleanPath, and an unset, empty or relative value gives the default under the home folder.
 */
#include "XdgFolders.h"

#include <QDir>
#include <QFile>

namespace
{
QString XdgFolder(const char* pszVariable, const char* pszDefault)
{
    const QString strValue = QFile::decodeName(qgetenv(pszVariable));
    if (QDir::isAbsolutePath(strValue))
        return QDir::cleanPath(strValue);
    return QDir::homePath() + QLatin1StringView(pszDefault);
}
} // namespace

QString XdgConfigHome()
{
    return XdgFolder("XDG_CONFIG_HOME", "/.config");
}

QString XdgDataHome()
{
    return XdgFolder("XDG_DATA_HOME", "/.local/share");
}
