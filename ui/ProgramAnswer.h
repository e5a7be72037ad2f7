#pragma once

#include <QString>

// An answer of the desktop program to its command line (--help, --version). On Windows a GUI
// program has no console of its own: the text goes to a redirected standard output, else
// to the console it was started from, else into a message box.
void ShowProgramAnswer(const QString& strText);
