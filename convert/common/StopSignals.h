#pragma once
// What quillmere-convert does when it is told to stop (SIGTERM from a job
// scheduler, SIGINT from Ctrl+C, SIGHUP when its terminal goes): the first such
// signal is noted and wakes the event loop through a pipe, so the batch can stop
// its workers, wait for them and say what is done. The handlers are restored
// when the object goes.

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace qm {

class StopSignals : public QObject {
    Q_OBJECT
public:
    StopSignals();
    ~StopSignals() override;

    // The first stopping signal received, 0 while there was none.
    static int received();

signals:
    void stopRequested(int signal);

private:
    std::unique_ptr<QSocketNotifier> notifier_;
};

// For a worker: it ends when its coordinator ends, however that ends (even by
// SIGKILL); `parent` is the coordinator's process id. Returns false when the
// coordinator has ended already.
bool EndWithParent(long parent);

} // namespace qm
