#include "FileChooser.h"

#include "FileNames.h"

#include <QFileDialog>
#include <QFileInfo>

namespace
{
// Completes the chosen name with the default extension before the dialog acts on it, so
// that the question before replacing a file is asked about the file that will be written.
// Qt adds its default suffix only to a name without any dot: "my.car" would stay as typed.
class CExtensionFileDialog : public QFileDialog
{
public:
    CExtensionFileDialog(QWidget* pParent, const QString& strExt) : QFileDialog(pParent), m_strExt(strExt) {}

    void accept() override
    {
        const QStringList arrFiles = selectedFiles();
        if (!m_strExt.isEmpty() && arrFiles.size() == 1)
        {
            const QString& strTyped = arrFiles.first();
            const QFileInfo info(strTyped);
            const QString strFull = WithDefaultExtension(strTyped, m_strExt);
            // A file to open that exists under the name as typed is taken as it is.
            const bool bTake = acceptMode() == AcceptSave ? !info.isDir() : !info.exists();
            if (bTake && strFull != strTyped)
                selectFile(strFull);
        }
        QFileDialog::accept();
    }

private:
    QString m_strExt;
};
} // namespace

QStringList ConvertFileFilter(const QString& strFilter)
{
    QStringList arrFilters;
    const QStringList arrParts = strFilter.split(u'|');
    for (qsizetype i = 0; i + 1 < arrParts.size(); i += 2)
    {
        const QString& strText = arrParts[i];
        if (strText.isEmpty())
            break;
        QString strPattern = arrParts[i + 1];
        strPattern.replace(u';', u' ');
        // Qt takes the patterns from the parentheses of the display text.
        const QString strInParens = QLatin1Char('(') + strPattern + QLatin1Char(')');
        arrFilters.append(strText.contains(strInParens) ? strText : strText + QLatin1Char(' ') + strInParens);
    }
    return arrFilters;
}

bool CDialogFileChooser::ChooseFile(const SFileChooserRequest& request, QString* pstrPath)
{
    CExtensionFileDialog dlg(m_pParent, request.strDefaultExt);
    // The platform's own dialog would not ask the completion above before replacing.
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    const bool bSave = request.eMode == SFileChooserRequest::kSave;
    dlg.setAcceptMode(bSave ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dlg.setFileMode(bSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dlg.setOption(QFileDialog::DontConfirmOverwrite, false);
    dlg.setNameFilters(ConvertFileFilter(request.strFilter));
    if (!request.strInitialFolder.isEmpty())
        dlg.setDirectory(request.strInitialFolder);
    if (!request.strInitialName.isEmpty())
        dlg.selectFile(request.strInitialName);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    const QStringList arrFiles = dlg.selectedFiles();
    if (arrFiles.isEmpty())
        return false;
    *pstrPath = arrFiles.first();
    return true;
}
