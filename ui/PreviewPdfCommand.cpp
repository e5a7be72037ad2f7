/*
 * Asks for a file, writes the report to it as a PDF and records that file in the history. A
 * cancelled choice or a failed save ends the run with an empty path, whereas a failed record is
 * told and the path still returned, since the PDF exists by then.
 */
#include "PreviewPdfCommand.h"

#include "FileChooser.h"
#include "HistoryRecorder.h"
#include "MessageSink.h"
#include "ReportOutput.h"
#include "StringTable.h"

#include <QApplication>
#include <QFileInfo>

QString SavePreviewPdf(const SReportJob& job, bool bStoredReport, QString* pstrFolder, CFileChooser& files,
                       CMessageSink& messages)
{
    const QString strDiagFile = DiagFileOf(job);
    SFileChooserRequest request;
    request.eMode = SFileChooserRequest::kSave;
    request.strFilter = LoadString(StringId::FileKindPdf) + QStringLiteral(" (*.pdf)|*.pdf||");
    request.strDefaultExt = QStringLiteral("pdf");
    // For a file car.v2.xml the name offered is car.v2, as completeBaseName drops just the last
    // suffix.
    request.strInitialName = QFileInfo(strDiagFile).completeBaseName();
    if (pstrFolder)
        request.strInitialFolder = *pstrFolder;
    // The first PDF of a run goes beside the diagnosis file; a report from the history has
    // its file in a folder of its own that goes when the preview closes.
    if (request.strInitialFolder.isEmpty() && !bStoredReport && !strDiagFile.isEmpty())
        request.strInitialFolder = QFileInfo(strDiagFile).absolutePath();
    QString strPath;
    if (!files.ChooseFile(request, &strPath))
        return QString();
    // Remembered before the PDF is written, so the folder is kept even when the save fails.
    if (pstrFolder)
        *pstrFolder = QFileInfo(strPath).absolutePath();

    QApplication::setOverrideCursor(Qt::WaitCursor);
    const int nPages = SaveReportPdf(job, strPath);
    // The wait cursor goes before a message can be shown.
    QApplication::restoreOverrideCursor();
    if (nPages <= 0)
    {
        messages.ShowMessage(nPages == kReportTooLong ? StringId::MsgTooManyPages
                                                      : StringId::MsgPdfSaveFailed);
        return QString();
    }
    const QString strSaved = QFileInfo(strPath).absoluteFilePath();
    if (!RecordIssuedReport(*job.pInput, QStringLiteral("pdf"), strSaved))
        messages.ShowMessage(StringId::MsgHistoryNotKept);
    return strSaved;
}
