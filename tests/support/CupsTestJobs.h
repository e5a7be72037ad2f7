#pragma once

#include <QDeadlineTimer>
#include <QFile>
#include <QList>
#include <QString>
#include <QThread>

#include <cups/cups.h>

#include <algorithm>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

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

// Wakes when the scheduler writes into its log folder, as it does on every change of a
// job's state; without the folder (or inotify), after the time given.
class CSchedulerLogWatch
{
public:
    explicit CSchedulerLogWatch(const QString& strLogDir)
    {
        if (strLogDir.isEmpty())
            return;
        m_nFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_nFd >= 0 &&
            inotify_add_watch(m_nFd, QFile::encodeName(strLogDir).constData(), IN_MODIFY | IN_CREATE) < 0)
        {
            ::close(m_nFd);
            m_nFd = -1;
        }
    }
    ~CSchedulerLogWatch()
    {
        if (m_nFd >= 0)
            ::close(m_nFd);
    }
    CSchedulerLogWatch(const CSchedulerLogWatch&) = delete;
    CSchedulerLogWatch& operator=(const CSchedulerLogWatch&) = delete;

    void WaitForWrite(int nMaxMs)
    {
        if (m_nFd < 0)
        {
            QThread::msleep(static_cast<unsigned long>(nMaxMs));
            return;
        }
        pollfd fd{m_nFd, POLLIN, 0};
        if (::poll(&fd, 1, nMaxMs) > 0)
        {
            char arrEvents[4096];
            while (::read(m_nFd, arrEvents, sizeof arrEvents) > 0)
            {
            }
        }
    }

private:
    int m_nFd = -1;
};

// Waits until the job has ended, one way or another; its last record. With the
// scheduler's log folder it asks again each time the scheduler logs something (at least
// once a second); without it, every 100 ms.
inline SJobRecord WaitForJobEnd(int nJobId, const QString& strLogDir = QString())
{
    QDeadlineTimer deadline(kJobWaitSeconds * 1000);
    // Watched before the first question, so that no change is missed between the two.
    CSchedulerLogWatch watch(strLogDir);
    const int nMaxMs = strLogDir.isEmpty() ? 100 : 1000;
    SJobRecord record;
    do
    {
        record = GetJob(nJobId);
        if (record.nState == 0 || record.nState >= IPP_JSTATE_CANCELED)
            return record;
        watch.WaitForWrite(static_cast<int>(std::min<qint64>(nMaxMs, deadline.remainingTime())));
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
