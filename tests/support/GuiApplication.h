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
    static char* argv[] = {program_invocation_name, nullptr};
    new QGuiApplication(argc, argv);
}
