#include "FileChooser.h"

#include <QFileDialog>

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
    QFileDialog dlg(m_pParent);
    const bool bSave = request.eMode == SFileChooserRequest::kSave;
    dlg.setAcceptMode(bSave ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dlg.setFileMode(bSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dlg.setOption(QFileDialog::DontConfirmOverwrite, false);
    dlg.setNameFilters(ConvertFileFilter(request.strFilter));
    dlg.setDefaultSuffix(request.strDefaultExt);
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
