/*
 * Opens time-limited connections to the CUPS scheduler, looks up queues over them and hands on
 * libcups' last error text as a QString.
 */
#include "CupsConnection.h"

#include <QByteArray>

HttpPtr ConnectCups(int nTimeoutSeconds)
{
    http_t* pHttp = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                 nTimeoutSeconds * 1000, nullptr);
    // The callback's 0 tells libcups to give up once the limit passes instead of waiting again.
    if (pHttp)
        httpSetTimeout(
            pHttp, nTimeoutSeconds, [](http_t*, void*) { return 0; }, nullptr);
    return HttpPtr(pHttp);
}

DestPtr FindDest(http_t* pHttp, const QString& strQueue)
{
    const QByteArray queue = strQueue.toUtf8();
    return DestPtr(cupsGetNamedDest(pHttp, queue.isEmpty() ? nullptr : queue.constData(), nullptr));
}

QString CupsError()
{
    return QString::fromUtf8(cupsLastErrorString());
}
