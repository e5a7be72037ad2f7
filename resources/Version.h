#pragma once

#include <QString>

// The file version the build stamped into the program, four parts of which the last
// counts the commits ("1.0.0.265").
QString ProgramFileVersion();
