/*
 * Gives the KARVELLO_VERSION macro, a string literal, as a QString.
 */
#include "Version.h"

#include "KarvelloVersion.h"

QString ProgramFileVersion()
{
    return QStringLiteral(KARVELLO_VERSION);
}
