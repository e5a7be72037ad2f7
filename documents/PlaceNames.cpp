#include "PlaceNames.h"

#include <QStringList>

namespace
{
struct SPlaceName
{
    const char* pszKey;
    const char* pszLinux;
    const char* pszWindows;
};

// Help texts wrap at about 88 columns: a Linux spelling may hold the break and indent of
// the text it stands in.
const SPlaceName s_arrPlaces[] = {
    // The company file of the user, and the site's default, where an installed program
    // looks for them.
    {"{user-company}", "~/.config/karvello/CompanyInfo.cix ($XDG_CONFIG_HOME)",
     "%APPDATA%\\Karvello\\CompanyInfo.cix"},
    {"{site-company}", "/etc/xdg/karvello/CompanyInfo.cix ($XDG_CONFIG_DIRS)",
     "%PROGRAMDATA%\\Karvello\\CompanyInfo.cix"},
    // The same in set's usage, where set --user and --site save them.
    {"{set-user-company}",
     "$XDG_CONFIG_HOME/karvello/\n          CompanyInfo.cix (~/.config/karvello/ by default)",
     "\n          %APPDATA%\\Karvello\\CompanyInfo.cix"},
    {"{set-site-company}",
     "the first karvello/CompanyInfo.cix in $XDG_CONFIG_DIRS, else a new one in\n"
     "          its first folder (/etc/xdg/karvello/ by default)",
     "%PROGRAMDATA%\\Karvello\\CompanyInfo.cix"},
    // A program that keeps its company file beside itself.
    {"{own-folder}", "run from a folder of its own", "run as a portable copy"},
    {"{damaged-folder}", "$XDG_DATA_HOME/karvello/damaged/", "%LOCALAPPDATA%\\Karvello\\damaged\\"},
    {"{mail-program}", "the desktop's mail program (xdg-email)", "the default mail program (Simple MAPI)"},
    // The printers the tool prints on: CUPS, or the Windows spooler.
    {"{printer-queue}", "CUPS printer queue", "Windows printer queue"},
    {"{queue}", "CUPS queue", "printer queue"},
    // print's --timeout: the spooler takes a job without one.
    {"{print-timeout}", "Seconds one exchange with the print scheduler may take (default 10).",
     "Accepted for the same command line as on Linux; the spooler takes the job without one."},
    // Where libpq takes a password from.
    {"{password-file}", "~/.pgpass", "%APPDATA%\\postgresql\\pgpass.conf"},
};
} // namespace

QString SpellPlaces(const QString& strText, EPlatform ePlatform)
{
    QString strSpelled = strText;
    for (const SPlaceName& place : s_arrPlaces)
    {
        strSpelled.replace(
            QLatin1String(place.pszKey),
            QString::fromUtf8(ePlatform == EPlatform::Windows ? place.pszWindows : place.pszLinux));
    }
    return strSpelled;
}

QStringList PlaceNameKeys()
{
    QStringList arrKeys;
    for (const SPlaceName& place : s_arrPlaces)
        arrKeys.append(QLatin1String(place.pszKey));
    return arrKeys;
}
