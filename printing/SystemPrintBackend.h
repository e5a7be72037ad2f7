#pragma once

// The back end of the system's own print service: CUPS on Linux, the spooler on Windows.
#ifdef _WIN32
#include "WinPrintBackend.h"
using CSystemPrintBackend = CWinPrintBackend;
#else
#include "CupsPrintBackend.h"
using CSystemPrintBackend = CCupsPrintBackend;
#endif
