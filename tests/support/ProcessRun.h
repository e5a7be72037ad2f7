#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// Runs a program to its end (killed after the timeout) for the tests that drive the
// command-line tool or the system's own tools.
struct SProcessResult
{
    int nExit = -1; // -1 when it did not start, crashed or timed out
    QString strOut;
    QString strErr;
};

// Where and with what environment a program runs; by default the test's own.
struct SProcessPlace
{
    QString strWorkDir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
};

inline SProcessResult RunProcess(const QString& strProgram, const QStringList& arrArgs,
                                 int nTimeoutMs = 60000, const SProcessPlace& place = SProcessPlace())
{
    QProcess process;
    process.setProcessEnvironment(place.env);
    if (!place.strWorkDir.isEmpty())
        process.setWorkingDirectory(place.strWorkDir);
    process.start(strProgram, arrArgs);
    SProcessResult result;
    if (!process.waitForStarted(nTimeoutMs))
    {
        result.strErr = QStringLiteral("cannot start ") + strProgram;
        return result;
    }
    if (!process.waitForFinished(nTimeoutMs))
    {
        process.kill();
        process.waitForFinished(5000);
        result.strErr = QStringLiteral("timed out: ") + strProgram;
        return result;
    }
    result.nExit = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.strOut = QString::fromUtf8(process.readAllStandardOutput());
    result.strErr = QString::fromUtf8(process.readAllStandardError());
    return result;
}
