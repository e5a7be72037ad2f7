/*
 * Reads NAME=VALUE lines into a hash, or reports a file that cannot be opened as one entry.
 */
#include "TestServerEnv.h"

#include <QByteArray>
#include <QFile>

QHash<QString, QString> ReadTestServerEnv(const QString& strFile, const QString& strWhenMissing)
{
    QHash<QString, QString> env;
    QFile file(strFile);
    if (!file.open(QIODevice::ReadOnly))
    {
        env.insert(QStringLiteral("UNAVAILABLE"), strWhenMissing);
        return env;
    }
    for (const QByteArray& line : file.readAll().split('\n'))
    {
        const qsizetype nEq = line.indexOf('=');
        // The first = splits, so A=b=c gives A the value b=c.
        if (nEq > 0)
            env.insert(QString::fromUtf8(line.left(nEq)), QString::fromUtf8(line.mid(nEq + 1)));
    }
    return env;
}
