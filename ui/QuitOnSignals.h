#pragma once

class QCoreApplication;

// Ends the program as 終了 does when the session or the user asks it to stop: SIGTERM at
// logout or shutdown, SIGHUP when its terminal goes, SIGINT from Ctrl-C. Every window
// closes and what the program keeps for the run (the PDFs handed to the mail program) is
// removed; by default those signals end the process at once and leave them behind.
void QuitOnTerminationSignals(QCoreApplication* pApp);
