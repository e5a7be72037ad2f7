#pragma once

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

// A stand-in for the desktop's xdg-email in a folder of its own, to put on PATH: it
// records its arguments, copies the file it is asked to attach as it was at that moment,
// says what it is told to on its stdout (as some mail programs do), and exits with the status it was
// made with; a held one first stays until the test calls Release() (at most 30 s), as a
// mail program that stays until the mail is sent.
class CMailStandIn
{
public:
    explicit CMailStandIn(int nExit = 0, bool bHeld = false, const QByteArray& says = QByteArray())
    {
        const QString strScript = m_dir.filePath(QStringLiteral("xdg-email"));
        QFile script(strScript);
        if (!script.open(QIODevice::WriteOnly))
            return;
        script.write("#!/bin/sh\n"
                     "here=$(dirname \"$0\")\n"
                     "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$here/args\"\n");
        if (bHeld)
            script.write(
                "n=0\n"
                "while [ ! -e \"$here/release\" ] && [ $n -lt 600 ]; do sleep 0.05; n=$((n+1)); done\n");
        script.write("while [ $# -gt 0 ]; do\n"
                     "  if [ \"$1\" = --attach ]; then /bin/cp \"$2\" \"$here/attached\"; fi\n"
                     "  shift\n"
                     "done\n");
        if (!says.isEmpty())
            script.write("echo '" + says + "'\n");
        script.write("exit " + QByteArray::number(nExit) + "\n");
        script.close();
        QFile::setPermissions(strScript, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QString Dir() const { return m_dir.path(); }
    // Lets a held stand-in go on.
    bool Release() const
    {
        QFile release(m_dir.filePath(QStringLiteral("release")));
        return release.open(QIODevice::WriteOnly);
    }
    // A PATH with the stand-in first and the system's tools after it.
    QByteArray Path() const { return QFile::encodeName(Dir()) + ":/usr/bin:/bin"; }
    bool WasRun() const { return QFile::exists(m_dir.filePath(QStringLiteral("args"))); }
    QStringList Args() const
    {
        QFile file(m_dir.filePath(QStringLiteral("args")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList arr;
        for (const QByteArray& arg : file.readAll().split('\0'))
            arr.append(QString::fromUtf8(arg));
        arr.removeLast(); // after the last terminator
        return arr;
    }
    // The attachment as the mail program got it.
    QString Attached() const { return m_dir.filePath(QStringLiteral("attached")); }

private:
    QTemporaryDir m_dir;
};
