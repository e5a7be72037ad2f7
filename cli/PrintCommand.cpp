#include "PrintCommand.h"
#include "CommandArgs.h"
#include "Commands.h"
#include "MessageSink.h"
#include "PlaceNames.h"
#include "ReportArgs.h"
#include "ReportFiles.h"
#include "ReportInput.h"
#include "ReportJob.h"
#include "StringTable.h"
#include "SystemPrintBackend.h"

#include <QCommandLineParser>

#include <cstdio>

namespace
{
// The messages the dialog would show, on stderr, with the print system's own reason.
class CStderrMessageSink : public CMessageSink
{
public:
    CStderrMessageSink(const QString& strCommand, const CSystemPrintBackend& backend)
        : m_strCommand(strCommand), m_backend(backend)
    {
    }

    void ShowMessage(int nStringId) override
    {
        // A lost history record does not undo the print: the job went out.
        m_bShown = m_bShown || nStringId != StringId::MsgHistoryNotKept;
        QString strText = LoadString(nStringId);
        const bool bPrinting =
            nStringId == StringId::MsgSelectOtherPrinter || nStringId == StringId::MsgPrintFailed;
        if (bPrinting && !m_backend.LastError().isEmpty())
            strText += QStringLiteral(" (") + m_backend.LastError() + u')';
        PrintError(m_strCommand + QStringLiteral(": ") + strText);
    }

    bool m_bShown = false;

private:
    QString m_strCommand;
    const CSystemPrintBackend& m_backend;
};
} // namespace

int PrintOnQueue(const QString& strCommand, const QString& strWanted, int nTimeout,
                 const FPrintOnBackend& fnPrint)
{
    // An unknown queue is named before anything is sent.
    QString strError;
    const QString strQueue = CSystemPrintBackend::ResolveQueue(strWanted, &strError);
    if (strQueue.isEmpty())
    {
        const QStringList arrQueues = CSystemPrintBackend::ListQueues();
        if (!arrQueues.isEmpty())
            strError += QStringLiteral("; queues: ") + arrQueues.join(QStringLiteral(", "));
        PrintError(strCommand + QStringLiteral(": ") + strError);
        return 1;
    }

    CSystemPrintBackend backend(strQueue);
    backend.SetTimeout(nTimeout);
    CStderrMessageSink messages(strCommand, backend);
    fnPrint(backend, messages);
    if (messages.m_bShown)
        return 1;
    if (backend.LastJobId() <= 0)
    {
        // Nothing was refused, yet nothing was printed: say why rather than pass for done.
        PrintError(strCommand + QStringLiteral(": nothing was printed: ") +
                   (backend.LastError().isEmpty() ? QStringLiteral("no printer") : backend.LastError()));
        return 1;
    }
    std::printf("%s-%d\n", strQueue.toUtf8().constData(), backend.LastJobId());
    return 0;
}

int RunPrint(const QStringList& arrArgs)
{
    const QString strCommand = QStringLiteral("print");
    QCommandLineParser parser;
    parser.setApplicationDescription(SpellPlaces(QStringLiteral(
        "Prints the diagnosis report on a {printer-queue} without a dialog: portrait A4 (the queue's "
        "default paper where it has no A4), one copy. Runs the print button's checks first. Prints the job "
        "id on stdout; exit status 0 "
        "when the whole report reached the queue, 1 when it did not, 2 for a wrong usage.")));
    AddReportOptions(parser);
    parser.addOption({QStringLiteral("printer"),
                      SpellPlaces(QStringLiteral("The {queue} to print on (default: the default queue).")),
                      QStringLiteral("QUEUE")});
    parser.addOption(
        {QStringLiteral("timeout"), SpellPlaces(QStringLiteral("{print-timeout}")), QStringLiteral("N")});

    if (const int nExit = ParseCommandArgs(parser, strCommand, arrArgs); nExit >= 0)
        return nExit;
    SReportArgs args;
    int nTimeout = 10;
    if (!ReadReportArgs(parser, strCommand, &args) ||
        !ReadIntOption(parser, strCommand, QStringLiteral("timeout"), 1, 3600, &nTimeout))
        return 2;
    StartApplication(true);

    // The print button's checks come first, before any queue is looked for: an empty
    // path, a file that cannot be read, a file without a diagnosis. The print job loads
    // the company file again.
    SReportInput input;
    if (!LoadReportInput(args, &input, strCommand))
        return 1;
    const SReportJob job = MakeReportJob(args, std::move(input));

    return PrintOnQueue(strCommand, parser.value(QStringLiteral("printer")), nTimeout,
                        [&](CPrintBackend& backend, CMessageSink& messages)
                        { PrintCheckedReport(job, ReportCompanyFile(args), backend, messages); });
}
