#pragma once

#include <QString>

#include <cups/cups.h>

#include <memory>

// The pieces every exchange with the CUPS scheduler uses: connections of our own, owners
// that free what libcups hands out, and the lookup of a queue by name.

struct SHttpCloser
{
    void operator()(http_t* pHttp) const { httpClose(pHttp); }
};
using HttpPtr = std::unique_ptr<http_t, SHttpCloser>;

struct SDestFree
{
    void operator()(cups_dest_t* pDest) const { cupsFreeDests(1, pDest); }
};
using DestPtr = std::unique_ptr<cups_dest_t, SDestFree>;

struct SDinfoFree
{
    void operator()(cups_dinfo_t* pInfo) const { cupsFreeDestInfo(pInfo); }
};
using DinfoPtr = std::unique_ptr<cups_dinfo_t, SDinfoFree>;

struct SIppFree
{
    void operator()(ipp_t* pIpp) const { ippDelete(pIpp); }
};
using IppPtr = std::unique_ptr<ipp_t, SIppFree>;

// Seconds an exchange may take unless the caller sets its own limit.
constexpr int kCupsDefaultTimeoutSeconds = 10;

// A connection of our own to the scheduler, never the library's shared default one,
// which waits forever on a scheduler that stopped answering. Null when it cannot be made.
HttpPtr ConnectCups(int nTimeoutSeconds);

// The queue named strQueue, or the default queue for an empty name; null when there is none.
DestPtr FindDest(http_t* pHttp, const QString& strQueue);

// What libcups last said went wrong, on this thread.
QString CupsError();
