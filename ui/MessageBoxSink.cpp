/*
 * Puts messages in modal warning boxes captioned with the program's title. ShowMessage and
 * ShowFileMessage look their texts up and go through ShowText, while Ask and ConfirmText build
 * boxes of their own because they need two buttons and an answer. Each box is run by exec, so the
 * caller waits until it is closed.
 */
#include "MessageBoxSink.h"

#include "StringTable.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>

QString ApplicationTitle()
{
    const QString strTitle = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    // completeBaseName cuts the last suffix only: Tool.1.exe gives Tool.1.
    return strTitle.isEmpty() ? QCoreApplication::applicationName() : strTitle;
}

void CMessageBoxSink::ShowMessage(int nStringId)
{
    ShowText(LoadString(nStringId));
}

void CMessageBoxSink::ShowFileMessage(int nWhichId, int nStringId)
{
    ShowText(LoadString(nWhichId) + LoadString(nStringId));
}

bool CMessageBoxSink::ConfirmText(int, const QString& strText)
{
    QMessageBox box(QMessageBox::Warning, ApplicationTitle(), strText, QMessageBox::Ok | QMessageBox::Cancel,
                    m_pParent);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok;
}

void CMessageBoxSink::ShowText(const QString& strText)
{
    QMessageBox box(QMessageBox::Warning, ApplicationTitle(), strText, QMessageBox::Ok, m_pParent);
    // Left to itself, QMessageBox guesses the format and would render a text that looks like HTML
    // as rich text.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool CMessageBoxSink::Ask(int nStringId)
{
    QMessageBox box(QMessageBox::Warning, ApplicationTitle(), LoadString(nStringId),
                    QMessageBox::Yes | QMessageBox::No, m_pParent);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}
