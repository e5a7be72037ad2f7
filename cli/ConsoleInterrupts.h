#pragma once

// Ctrl-C, Ctrl-Break, a closed console window, log-off and shut-down end a run of the tool
// as they would, but take the file a save was writing at that moment with them.
void HandleConsoleInterrupts();
