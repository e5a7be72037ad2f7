#include "MessageBoxSink.h"

#include "StringTable.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>

QString ApplicationTitle()
{
    const QString strTitle = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    return strTitle.isEmpty() ? QCoreApplication::applicationName() : strTitle;
}

void CMessageBoxSink::ShowMessage(int nStringId)
{
    QMessageBox box(QMessageBox::Warning, ApplicationTitle(), LoadString(nStringId), QMessageBox::Ok,
                    m_pParent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
