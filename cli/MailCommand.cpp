/*
 * Writes the report as a PDF, hands it to the mail program and prints the path of the attachment.
 * The options are checked first, and wrong usage ends with 2; every later failure ends with 1. The
 * mailer instance holds the temporary file, so each run that got a PDF must finish with either
 * Discard or KeepFiles.
 */
#include "CommandArgs.h"
#include "Commands.h"
#include "PlaceNames.h"
#include "ReportArgs.h"
#include "ReportFiles.h"
#include "ReportInput.h"
#include "ReportJob.h"
#include "ReportMail.h"
#include "ReportOutput.h"
#include "StringTable.h"

#include <QCommandLineParser>
#include <cstdio>

int RunMail(const QStringList& arrArgs)
{
    const QString strCommand = QStringLiteral("mail");
    QCommandLineParser parser;
    parser.setApplicationDescription(SpellPlaces(
        QStringLiteral("Writes the diagnosis report as a PDF into a private temporary folder and "
                       "hands it to {mail-program} as an attachment of a new mail. Prints the "
                       "attachment's path on stdout; the file stays for the mail program to read.")));
    AddReportOptions(parser);
    parser.addOption({QStringLiteral("to"), QStringLiteral("The recipient of the mail (default: none)."),
                      QStringLiteral("ADDRESS")});
    // A negative result means carry on; 0 or more is already the exit status of the command.
    if (const int nExit = ParseCommandArgs(parser, strCommand, arrArgs); nExit >= 0)
        return nExit;

    SReportArgs args;
    if (!ReadReportArgs(parser, strCommand, &args))
        return 2;
    const QString strTo = parser.value(QStringLiteral("to"));
    // Without --to the address stays empty and goes unchecked, but an empty address given
    // explicitly is still tested.
    if (parser.isSet(QStringLiteral("to")) && !CReportMailer::IsUsableAddress(strTo))
    {
        PrintError(QStringLiteral("mail: '%1' is not an address").arg(strTo));
        return 2;
    }
    StartApplication(true);

    SReportInput input;
    if (!LoadReportInput(args, &input, strCommand))
        return 1;
    const SReportJob job = MakeReportJob(args, std::move(input));

    CReportMailer& mailer = CReportMailer::Instance();
    QString strPdf;
    const int nPages = mailer.WritePdf(job, &strPdf);
    if (nPages <= 0)
    {
        PrintError(
            LoadString(nPages == kReportTooLong ? StringId::MsgTooManyPages : StringId::MsgPdfSaveFailed));
        return 1;
    }

    const EMailHandOver eResult = CReportMailer::RunMailProgram(
        CReportMailer::MailArguments(CReportMailer::MailSubject(*job.pInput), strPdf, strTo));
    if (eResult != EMailHandOver::HandedOver)
    {
        // No mail took the attachment, so the PDF is dropped before the reason is told.
        mailer.Discard(strPdf);
        if (eResult == EMailHandOver::Cancelled)
            PrintError(QStringLiteral("mail: the mail was closed unsent in the mail program"));
        else
            PrintError(LoadString(StringId::MsgMailFailed));
        return 1;
    }
    // Reached only after a successful hand-over, because the mail program may read the file after
    // this process has ended.
    mailer.KeepFiles();
    std::printf("%s\n", strPdf.toLocal8Bit().constData());
    return 0;
}
