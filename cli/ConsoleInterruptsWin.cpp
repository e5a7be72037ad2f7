#include "ConsoleInterrupts.h"

#include "FileSave.h"

#include <windows.h>

namespace
{
// Runs on a thread of its own that the system starts; only removes the file.
BOOL WINAPI OnConsoleEnd(DWORD /*nEvent*/)
{
    RemoveSaveInProgress();
    // Not handled: the default handler ends the process as before.
    return FALSE;
}
} // namespace

void HandleConsoleInterrupts()
{
    ::SetConsoleCtrlHandler(OnConsoleEnd, TRUE);
}
