/*
 * Wraps the version macro, which must be a string literal, in a QString.
 */
#include "Version.h"

#ifndef KARVELLO_FILE_VERSION
#define KARVELLO_FILE_VERSION ""
#endif

QString ProgramFileVersion()
{
    return QStringLiteral(KARVELLO_FILE_VERSION);
}
