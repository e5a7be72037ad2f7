#pragma once

#include <QString>

// The file version the build stamped into the program ("1.0.0.0"); empty when the
// build gave none.
QString ProgramFileVersion();
