#include "QuitOnSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>

#include <sys/socket.h>
#include <unistd.h>

namespace
{
int g_arrSignalSockets[2] = {-1, -1};

// Only what is safe in a signal handler: one byte to the event loop.
void OnTerminationSignal(int)
{
    const char cByte = 1;
    [[maybe_unused]] const ssize_t nWritten = ::write(g_arrSignalSockets[0], &cByte, 1);
}
} // namespace

void QuitOnTerminationSignals(QCoreApplication* pApp)
{
    if (g_arrSignalSockets[0] >= 0 ||
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_arrSignalSockets) != 0)
        return;
    auto* pNotifier = new QSocketNotifier(g_arrSignalSockets[1], QSocketNotifier::Read, pApp);
    QObject::connect(pNotifier, &QSocketNotifier::activated, pApp,
                     []
                     {
                         char cByte = 0;
                         while (::read(g_arrSignalSockets[1], &cByte, 1) == 1)
                         {
                         }
                         // Ends every event loop, the modal dialogs' too, and the ones still to come.
                         QCoreApplication::exit(0);
                     });
    struct sigaction action = {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int nSignal : {SIGTERM, SIGHUP, SIGINT})
        ::sigaction(nSignal, &action, nullptr);
}
