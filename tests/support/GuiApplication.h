#pragma once

#include <QGuiApplication>

#include <cerrno>

// Fonts, painting and PDF writing need a QGuiApplication (offscreen under ctest). Makes one
// under the test program's own name, once, for the rest of the program.
inline void EnsureGuiApplication()
{
    if (QGuiApplication::instance())
        return;
    static int argc = 1;
#ifdef _WIN32
    // Qt takes the program's name from the system there; any name serves.
    static char szName[] = "karvello-test";
    static char* argv[] = {szName, nullptr};
#else
    static char* argv[] = {program_invocation_name, nullptr};
#endif
    new QGuiApplication(argc, argv);
}
