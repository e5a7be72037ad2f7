#include "XdgFolders.h"

#include "KnownFolders.h"

// On Windows the user's configuration roams with the profile, the data stays on the
// machine: the Known Folders stand where the XDG folders are on Linux.
QString XdgConfigHome()
{
    return KnownFolderPath(EKnownFolder::RoamingAppData);
}

QString XdgDataHome()
{
    return KnownFolderPath(EKnownFolder::LocalAppData);
}
