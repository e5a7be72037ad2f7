#pragma once

#include <QDeadlineTimer>
#include <QList>
#include <QString>
#include <QThread>

#include <cups/cups.h>

// What the print scheduler (cupsServer()) says of the jobs a test sent.

// A connection of the test's own, with a timeout.
struct SHttp
{
    SHttp()
        : pHttp(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED, 1,
                             5000, nullptr))
    {
        if (pHttp)
            httpSetTimeout(
                pHttp, 10, [](http_t*, void*) { return 0; }, nullptr);
    }
    ~SHttp() { httpClose(pHttp); }
    SHttp(const SHttp&) = delete;
    SHttp& operator=(const SHttp&) = delete;
    http_t* pHttp;
};

struct SJobRecord
{
    int nState = 0; // 0 when the scheduler does not know the job
    QString strName;
    int nCopies = 1;
};

// The job's attributes (one Get-Job-Attributes request).
inline SJobRecord GetJob(int nJobId)
{
    SJobRecord record;
    SHttp http;
    if (!http.pHttp)
        return record;
    ipp_t* pRequest = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    const QByteArray uri = QStringLiteral("ipp://localhost/jobs/%1").arg(nJobId).toUtf8();
    ippAddString(pRequest, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.constData());
    ipp_t* pResponse = cupsDoRequest(http.pHttp, pRequest, "/");
    if (pResponse && ippGetStatusCode(pResponse) <= IPP_STATUS_OK_EVENTS_COMPLETE)
    {
        if (ipp_attribute_t* pState = ippFindAttribute(pResponse, "job-state", IPP_TAG_ENUM))
            record.nState = ippGetInteger(pState, 0);
        if (ipp_attribute_t* pName = ippFindAttribute(pResponse, "job-name", IPP_TAG_ZERO))
            record.strName = QString::fromUtf8(ippGetString(pName, 0, nullptr));
        if (ipp_attribute_t* pCopies = ippFindAttribute(pResponse, "copies", IPP_TAG_INTEGER))
            record.nCopies = ippGetInteger(pCopies, 0);
    }
    ippDelete(pResponse);
    return record;
}

// How long a test waits for a job to end: generous, as a loaded machine is slow.
constexpr int kJobWaitSeconds = 90;

// Waits until the job has ended, one way or another; its last record.
inline SJobRecord WaitForJobEnd(int nJobId)
{
    QDeadlineTimer deadline(kJobWaitSeconds * 1000);
    SJobRecord record;
    do
    {
        record = GetJob(nJobId);
        if (record.nState == 0 || record.nState >= IPP_JSTATE_CANCELED)
            return record;
        QThread::msleep(100);
    } while (!deadline.hasExpired());
    return record;
}

// The ids of every job the queue holds or held, whatever its state.
inline QList<int> JobIdsOf(const QString& strQueue)
{
    QList<int> arrIds;
    SHttp http;
    if (!http.pHttp)
        return arrIds;
    cups_job_t* pJobs = nullptr;
    const int nJobs = cupsGetJobs2(http.pHttp, &pJobs, strQueue.toUtf8().constData(), 0, CUPS_WHICHJOBS_ALL);
    for (int i = 0; i < nJobs; ++i)
        arrIds.append(pJobs[i].id);
    cupsFreeJobs(nJobs, pJobs);
    return arrIds;
}
