#include "FileChooser.h"

#include "FileNames.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>

namespace
{
// Every way of accepting the dialog (Enter in the name box, the Save or Open button, a
// double-click on a listed file) ends in accept(), so the chosen name is completed here,
// before the dialog acts on it: the question before replacing a file is then asked about
// the file that will be written. When saving, Qt's default suffix covers names without a
// dot and a dotted name ("my.car") is completed here; when opening, a name is completed
// here only where no file has it as typed (Qt's suffix would not take such a file). The name box is what the
// dialog reads the name from, so the completed name goes there: QFileDialog::selectFile leaves the box alone
// while it has the keyboard focus, which is exactly when Enter was pressed in it.
class CExtensionFileDialog : public QFileDialog
{
public:
    CExtensionFileDialog(QWidget* pParent, const QString& strExt) : QFileDialog(pParent), m_strExt(strExt) {}

    void accept() override
    {
        const QStringList arrFiles = selectedFiles();
        auto* pName = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!m_strExt.isEmpty() && arrFiles.size() == 1 && pName)
        {
            const QString& strTyped = arrFiles.first();
            const QFileInfo info(strTyped);
            const QString strFull = WithDefaultExtension(strTyped, m_strExt);
            // A file to open that exists under the name as typed is taken as it is.
            const bool bTake = acceptMode() == AcceptSave ? !info.isDir() : !info.exists();
            if (bTake && strFull != strTyped)
            {
                const QFileInfo full(strFull);
                pName->setText(full.absolutePath() == directory().absolutePath() ? full.fileName() : strFull);
            }
        }
        QFileDialog::accept();
    }

private:
    QString m_strExt;
};

// Qt's file list says sizes and dates in the session's locale (English under the C
// locale); the program's own locale says them as the rest of the window does.
class CLocaleFileListModel : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int nRole) const override
    {
        constexpr int kSizeColumn = 1;
        constexpr int kDateColumn = 3;
        const auto* pFiles = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (pFiles && nRole == Qt::DisplayRole &&
            (index.column() == kSizeColumn || index.column() == kDateColumn))
        {
            const QModelIndex source = mapToSource(index);
            if (index.column() == kDateColumn)
                return QLocale().toString(pFiles->lastModified(source), QLocale::ShortFormat);
            if (!pFiles->isDir(source))
                return QLocale().formattedDataSize(pFiles->size(source));
        }
        return QIdentityProxyModel::data(index, nRole);
    }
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
    dlg.setProxyModel(new CLocaleFileListModel(&dlg));
    const bool bSave = request.eMode == SFileChooserRequest::kSave;
    dlg.setAcceptMode(bSave ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dlg.setFileMode(bSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (bSave)
        dlg.setDefaultSuffix(request.strDefaultExt);
    auto* pName = dlg.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* pButtons = dlg.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    if (!bSave && !request.strDefaultExt.isEmpty() && pName && pButtons)
    {
        // Qt greys Open out while no file has the name as typed; a name that the extension
        // completes to a file ("car" for car.vix) opens by the button as it does by Enter.
        // Connected after Qt's own check, so this runs after it.
        QObject::connect(pName, &QLineEdit::textChanged, &dlg,
                         [&dlg, pName, pButtons, strExt = request.strDefaultExt]
                         {
                             QPushButton* pOpen = pButtons->button(QDialogButtonBox::Open);
                             if (!pOpen || pOpen->isEnabled() || pName->text().isEmpty())
                                 return;
                             const QString strFull = WithDefaultExtension(
                                 dlg.directory().absoluteFilePath(pName->text()), strExt);
                             if (QFileInfo(strFull).isFile())
                                 pOpen->setEnabled(true);
                         });
    }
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
