#include "uQuitOnSignal.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <unistd.h>

namespace workbench {

namespace {

constexpr int QuitSignals[] = {SIGTERM, SIGINT};

int GPipe[2] = {-1, -1}; // read end, write end
struct sigaction GPrevious[std::size(QuitSignals)];

// Only what is async-signal-safe: one write that never blocks, errno kept.
void OnQuitSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(GPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

TQuitOnSignal::TQuitOnSignal(QObject* parent) : QObject(parent)
{
    if (GPipe[0] >= 0) {
        FError = "The quit signals are handled already";
        return;
    }
    if (::pipe2(GPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        FError = std::string("Cannot make the pipe for the quit signals: ") + std::strerror(errno);
        GPipe[0] = GPipe[1] = -1;
        return;
    }
    FNotifier = new QSocketNotifier(GPipe[0], QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, &TQuitOnSignal::Readable);

    struct sigaction action = {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(QuitSignals); ++i)
        ::sigaction(QuitSignals[i], &action, &GPrevious[i]);
    FInstalled = true;
}

TQuitOnSignal::~TQuitOnSignal()
{
    if (!FInstalled)
        return;
    for (size_t i = 0; i < std::size(QuitSignals); ++i)
        ::sigaction(QuitSignals[i], &GPrevious[i], nullptr);
    delete FNotifier;
    ::close(GPipe[0]);
    ::close(GPipe[1]);
    GPipe[0] = GPipe[1] = -1;
}

void TQuitOnSignal::Readable()
{
    char bytes[64];
    while (::read(GPipe[0], bytes, sizeof bytes) > 0) {
    }
    FReceived = true;
    // exit(), not quit(): quit() closes the windows first, and the main window would ask about
    // unsaved buffers. exit() ends every running event loop, modal ones included.
    QCoreApplication::exit(0);
}

} // namespace workbench
