#pragma once

// Runs a load in a child process under a memory bound that holds in the normal build and
// under the address sanitizer alike, and measures what it grew by.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ResidentMemory.h"

#if defined(__SANITIZE_ADDRESS__)
#define KARVELLO_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KARVELLO_ASAN 1
#endif
#endif

#ifdef KARVELLO_ASAN
// GCC ships the sanitizer's interface without its header.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*));
extern "C" size_t __sanitizer_get_allocated_size(const volatile void* p);
#endif

struct SChildResult
{
    bool bFinished = false; // the child ran to its end: no crash, no bound passed, no leak
    int nStatus = 0;        // as waitpid gave it
    long nPeakGrowthKb = 0; // its peak memory above what it started with
    QString strSummary;     // what fnLoad returned
};

// A child may ask for this much memory beyond what it started with; past it, it ends (exit
// status 86, or an allocation fails), so that a bomb ends the child and not the machine.
// Memory asked for and never touched costs nothing, and a bomb of gigabytes shows in the
// peak below as it would on a machine with room for it.
constexpr long kChildMemoryBoundKb = 4L * 1024 * 1024;

// A figure of /proc/self/status ("VmPeak", "VmSize"), in KiB; 0 where it cannot tell.
inline long StatusKb(const char* pszField)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray prefix = QByteArray(pszField) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLong();
    return 0;
}

#ifdef KARVELLO_ASAN
// Under the sanitizer an address-space limit cannot be set (its shadow memory is
// terabytes of address space) and the resident figure is mostly its own: the child counts
// the heap it holds instead, by the sanitizer's allocation hooks.
namespace ChildHeap
{
inline std::atomic<long long> s_nLive{0};
inline std::atomic<long long> s_nPeak{0};

inline void OnMalloc(const volatile void*, size_t nSize)
{
    const long long nLive = s_nLive += (long long)nSize;
    long long nPeak = s_nPeak.load();
    while (nLive > nPeak && !s_nPeak.compare_exchange_weak(nPeak, nLive))
    {
    }
    if (nLive > kChildMemoryBoundKb * 1024)
        ::_exit(86);
}

inline void OnFree(const volatile void* p)
{
    s_nLive -= (long long)__sanitizer_get_allocated_size(p);
}
} // namespace ChildHeap
#endif

// The child ends by exit(), not _exit(), so that the leak checker of the sanitizer build
// looks at what the load left behind.
inline SChildResult RunInChild(const std::function<QString()>& fnLoad)
{
    int arrPipe[2];
    if (::pipe(arrPipe) != 0)
        return {};
    std::fflush(nullptr); // nothing buffered is written twice
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        ::close(arrPipe[0]);
#ifdef KARVELLO_ASAN
        __sanitizer_install_malloc_and_free_hooks(ChildHeap::OnMalloc, ChildHeap::OnFree);
        const long long nStartBytes = ChildHeap::s_nLive = ChildHeap::s_nPeak = 0;
#else
        const long nStartKb = ResidentKb();
        const long nStartVmKb = StatusKb("VmSize");
        const rlim_t nLimit = rlim_t(nStartVmKb + kChildMemoryBoundKb) * 1024;
        struct rlimit limit = {nLimit, nLimit};
        ::setrlimit(RLIMIT_AS, &limit);
#endif
        const QString strSummary = fnLoad();
#ifdef KARVELLO_ASAN
        const long nGrowthKb = long((ChildHeap::s_nPeak - nStartBytes) / 1024);
#else
        // What it touched, and what it asked for (address space), whichever is more.
        struct rusage usage = {};
        ::getrusage(RUSAGE_SELF, &usage);
        const long nGrowthKb = std::max(usage.ru_maxrss - nStartKb, StatusKb("VmPeak") - nStartVmKb);
#endif
        const QByteArray out = QByteArray::number(qlonglong(nGrowthKb)) + '\n' + strSummary.toUtf8();
        qsizetype nDone = 0;
        while (nDone < out.size())
        {
            const ssize_t n = ::write(arrPipe[1], out.constData() + nDone, size_t(out.size() - nDone));
            if (n <= 0)
                break;
            nDone += n;
        }
        ::close(arrPipe[1]);
        std::exit(0);
    }
    ::close(arrPipe[1]);
    QByteArray in;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(arrPipe[0], buffer, sizeof buffer)) > 0)
        in.append(buffer, n);
    ::close(arrPipe[0]);
    SChildResult result;
    ::waitpid(pid, &result.nStatus, 0);
    const qsizetype nLine = in.indexOf('\n');
    result.bFinished = WIFEXITED(result.nStatus) && WEXITSTATUS(result.nStatus) == 0 && nLine > 0;
    if (nLine > 0)
    {
        result.nPeakGrowthKb = in.left(nLine).toLong();
        result.strSummary = QString::fromUtf8(in.mid(nLine + 1));
    }
    return result;
}

// How the child ended, for a failed expectation.
inline std::string ChildEnd(const SChildResult& result)
{
    if (WIFSIGNALED(result.nStatus))
        return "killed by signal " + std::to_string(WTERMSIG(result.nStatus));
    if (WIFEXITED(result.nStatus) && WEXITSTATUS(result.nStatus) == 86)
        return "passed the memory bound";
    return "exit status " + std::to_string(WEXITSTATUS(result.nStatus)) + " (a leak, under the sanitizer)";
}
