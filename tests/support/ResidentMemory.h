#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>

#include <unistd.h>

// The process's resident memory now, in KiB; 0 where /proc cannot tell.
inline long ResidentKb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> arrFields = statm.readAll().split(' ');
    return arrFields.size() > 1 ? arrFields[1].toLong() * (::sysconf(_SC_PAGESIZE) / 1024) : 0;
}
