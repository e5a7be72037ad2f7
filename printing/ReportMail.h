#pragma once

#include <QString>
#include <QStringList>

#include <memory>

struct SReportInput;
struct SReportJob;
class QProcess;
class QTemporaryDir;

// The report handed to the desktop's mail program as a PDF attachment: xdg-email, or on
// Windows the default mail program through Simple MAPI.
//
// The PDF is written by the same routine as a saved PDF, into a folder that only this
// user may enter, under the name a save would propose. The folder and everything in it
// is removed when the mailer goes, that is when the program ends: a mail program that
// was handed a file may read it any time until then.
// What became of a mail handed to the mail program.
enum class EMailHandOver
{
    HandedOver,
    Cancelled, // the user closed the mail unsent in the mail program
    Failed,    // no mail program, or it refused
};

class CReportMailer
{
public:
    CReportMailer();
    ~CReportMailer();
    CReportMailer(const CReportMailer&) = delete;
    CReportMailer& operator=(const CReportMailer&) = delete;

    // The one mailer of the process, alive until the program ends.
    static CReportMailer& Instance();

    // Writes the job's PDF (the report's, or the comparison's when its input shows one)
    // into a new folder of its own inside the private folder, named after the input's
    // diagnosis file. Returns the page count as SaveReportPdf does (0 on failure,
    // kReportTooLong), with the path on success.
    int WritePdf(const SReportJob& job, QString* pstrPath);
    // Removes a PDF that no mail program was given.
    void Discard(const QString& strPath);
    // Keeps the private folder when the mailer goes (a command-line run ends right after
    // the hand-over, long before a mail program reads the file).
    void KeepFiles();
    // Removes the private folder and every PDF in it now, as the program's end does.
    void RemoveFiles();
    // The private folder; empty until the first PDF.
    QString FolderPath() const;

    // The name the PDF save proposes for the diagnosis file strDiagFile, with ".pdf".
    static QString ProposedFileName(const QString& strDiagFile);
    // "<report title> <customer name>".
    static QString MailSubject(const SReportInput& input);

    // The mail program's arguments: subject, attachment and, when given, the recipient.
    static QStringList MailArguments(const QString& strSubject, const QString& strAttachment,
                                     const QString& strTo = QString());
    // Starts the mail program found on PATH with the arguments (never through a shell);
    // false when there is none or it cannot be started. On Windows nothing is started:
    // the mail goes through Simple MAPI on a thread of its own, so that the window stays
    // responsive, and pProcess's finished tells its end as the mail program's would
    // (exit code 0 handed over, 1 failed). A mail the user cancels ends as handed over,
    // as a cancelled dialog says nothing, and its attachment is removed.
    static bool StartMailProgram(QProcess* pProcess, const QStringList& arrArgs);
    // Hands the mail over and waits for the mail program's answer.
    static EMailHandOver RunMailProgram(const QStringList& arrArgs);
    // True when a recipient can be given to the mail program as it stands: not empty
    // and not taken for an option.
    static bool IsUsableAddress(const QString& strTo);

private:
    int WriteNamedPdf(const SReportJob& job, const QString& strName, QString* pstrPath);

    std::unique_ptr<QTemporaryDir> m_pFolder;
    int m_nMails = 0;
};
