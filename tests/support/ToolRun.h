#pragma once

#include "ProcessRun.h"

#include <QString>
#include <QStringList>

// karvello-report as the tests run it, on the examples that come with it.

// The tool's program file in the build tree.
QString ReportToolPath();

// Runs the tool with arrArgs to its end (killed after the timeout).
SProcessResult RunTool(const QStringList& arrArgs, const SProcessPlace& place = SProcessPlace(),
                       int nTimeoutMs = 120000);

// A file of the examples folder.
QString Example(const char* pszName);

// The sample report's files as arguments: the diagnosis, --vehicle and --company.
QStringList SampleArgs();
