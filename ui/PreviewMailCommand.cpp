/*
 * Writes the report to a PDF and starts the mail program with it, without waiting for that program
 * to end. Failures to write or start are reported at once, a bad exit later through the finished
 * signal. The mailer and the sink are held by address until then, so they must outlive this
 * command or the process.
 */
#include "PreviewMailCommand.h"

#include "MessageSink.h"
#include "ReportMail.h"
#include "ReportOutput.h"
#include "StringTable.h"

#include <QApplication>
#include <QProcess>

QProcess* CPreviewMailCommand::Run(const SReportJob& job, CReportMailer& mailer, CMessageSink& messages)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString strPdf;
    const int nPages = mailer.WritePdf(job, &strPdf);
    // Restored before a message box can open under the wait cursor.
    QApplication::restoreOverrideCursor();
    if (nPages <= 0)
    {
        messages.ShowMessage(nPages == kReportTooLong ? StringId::MsgTooManyPages
                                                      : StringId::MsgPdfSaveFailed);
        return nullptr;
    }

    // The mail program may stay until the mail is sent (a mail client it starts runs
    // under it), so the preview does not wait for it; it is told what became of it.
    auto* pProcess = new QProcess(QCoreApplication::instance());
    m_pProcess = pProcess;
    connect(pProcess, &QProcess::finished, pProcess, &QObject::deleteLater);
    CReportMailer* pMailer = &mailer;
    CMessageSink* pMessages = &messages;
    const auto fnFailed = [this, pProcess, pMailer, pMessages, strPdf]
    {
        pMailer->Discard(strPdf);
        // A later Run may have put its own process here, which must stay.
        if (m_pProcess == pProcess)
            m_pProcess = nullptr;
        pMessages->ShowMessage(StringId::MsgMailFailed);
    };
    connect(pProcess, &QProcess::finished, this,
            [this, pProcess, fnFailed](int nExitCode, QProcess::ExitStatus eStatus)
            {
                if (eStatus != QProcess::NormalExit || nExitCode != 0)
                {
                    fnFailed();
                    return;
                }
                if (m_pProcess == pProcess)
                    m_pProcess = nullptr;
            });
    const QStringList arrArgs = CReportMailer::MailArguments(CReportMailer::MailSubject(*job.pInput), strPdf);
    if (!CReportMailer::StartMailProgram(pProcess, arrArgs))
    {
        // Cut off first, so that a finished signal cannot report the same failure twice.
        pProcess->disconnect(this);
        pProcess->deleteLater();
        fnFailed();
        return nullptr;
    }
    return pProcess;
}
