#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class CReportState;
struct SReportInput;
struct SReportJob;
class QProcess;
class QTemporaryDir;

// The report handed to the desktop's mail program (xdg-email) as a PDF attachment.
//
// The PDF is written by the same routine as a saved PDF, into a folder that only this
// user may enter, under the name a save would propose. The folder and everything in it
// is removed when the mailer goes, that is when the program ends: a mail program that
// was handed a file may read it any time until then.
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
    // The private folder; empty until the first PDF.
    QString FolderPath() const;

    // The name the PDF save proposes for the diagnosis file strDiagFile, with ".pdf".
    static QString ProposedFileName(const QString& strDiagFile);
    // "<report title> <customer name>".
    static QString MailSubject(const SReportInput& input);

    // The same for the report of a state as it stands now; kept for the preview dialog.
    int WritePdf(const CReportState& state, QString* pstrPath);
    static QString ProposedFileName(const CReportState& state);
    static QString MailSubject(const CReportState& state);
    // The mail program's arguments: subject, attachment and, when given, the recipient.
    static QStringList MailArguments(const QString& strSubject, const QString& strAttachment,
                                     const QString& strTo = QString());
    // Starts the mail program found on PATH with the arguments (never through a shell);
    // false when there is none or it cannot be started.
    static bool StartMailProgram(QProcess* pProcess, const QStringList& arrArgs);
    // True when a recipient can be given to the mail program as it stands: not empty
    // and not taken for an option.
    static bool IsUsableAddress(const QString& strTo);

private:
    int WriteNamedPdf(const SReportJob& job, const QString& strName, QString* pstrPath);

    std::unique_ptr<QTemporaryDir> m_pFolder;
    int m_nMails = 0;
};
