#pragma once
// Ends the event loops when the process gets SIGTERM or SIGINT, so that main() goes on with the
// workbench's normal shutdown instead of dying mid-way. Closing no window, it asks nothing: unsaved
// buffers are dropped. The signal handler only writes a byte to a pipe; the quit itself happens on
// the main thread when the event loop reads it. One object per process, made on the main thread
// after the QApplication and kept until the shutdown is done.

#include <QObject>

#include <string>

class QSocketNotifier;

namespace workbench {

class TQuitOnSignal : public QObject {
    Q_OBJECT
public:
    /// Installs the handlers; on failure they stay as they were and Error() says why.
    explicit TQuitOnSignal(QObject* parent = nullptr);
    /// Puts the previous handlers back.
    ~TQuitOnSignal() override;

    /// Why the handlers could not be installed; empty when they were.
    const std::string& Error() const { return FError; }
    /// True once a signal ended the event loops (an event loop started later returns at once,
    /// except QApplication::exec, which the caller skips then).
    bool Received() const { return FReceived; }

private:
    void Readable();

    QSocketNotifier* FNotifier = nullptr;
    std::string FError;
    bool FReceived = false;
    bool FInstalled = false;
};

} // namespace workbench
