#pragma once

#include <QString>

// The login name of the user this process runs as, from the system rather than from the
// environment, which a program's caller can set to anything.
QString WindowsLoginName();
