#pragma once

#include "ReportJob.h"

#include <QObject>

class CMessageSink;
class CReportMailer;
class QProcess;

// メール...: the PDF that PDF保存... would save, written by the mailer and attached to a
// new mail in the desktop's mail program. The mail program runs on its own; a failure to
// start it, or its failure, is told when it is known, as long as the command lives.
class CPreviewMailCommand : public QObject
{
    Q_OBJECT

public:
    // messages tells the failures, also those known later; it must outlive the command.
    // Returns the mail program started, which belongs to the application (closing the
    // preview does not end it); null when the PDF or the mail program failed (then said).
    QProcess* Run(const SReportJob& job, CReportMailer& mailer, CMessageSink& messages);
    // The mail program started by the last Run, while it runs.
    QProcess* Process() const { return m_pProcess; }

private:
    QProcess* m_pProcess = nullptr;
};
