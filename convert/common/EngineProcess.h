#pragma once
// The document engine in a process of its own, for the window: the window's
// document service opens and saves each message through it, so a message that
// would take hours (or loop for ever) is stopped at the time limit and costs
// that message only, and the window goes on with the next one.
//
// The process is the program itself, started with an argument that makes it
// run RunEngineProcess; it is started when the first document is opened,
// serves one message after another, and is stopped and started afresh only
// when a message runs out of time or ends it. It ends with its parent.

#include "engine/automation/DocumentBackend.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

class QProcess;

namespace qm {

class EngineProcessBackend final : public automation::DocumentBackend {
public:
    // `program` with `arguments` runs RunEngineProcess; a message may take
    // `timeoutSeconds` for opening and saving together (0: no limit).
    EngineProcessBackend(QString program, QStringList arguments, int timeoutSeconds);
    ~EngineProcessBackend() override;

    std::unique_ptr<automation::OpenedDocument> open(const QString& path, const engine::PageSetup& page) override;

    // Asks the process for one thing and waits for its answer until `deadline`
    // (milliseconds since the epoch; 0: no limit). Raises the failure the
    // process answers, or TookLongerThan when time runs out.
    void request(const QByteArray& line, qint64 deadline, quint64 generation);
    qint64 deadlineFromNow() const;
    quint64 generation() const { return generation_; }

private:
    void start();
    void stop();

    QString program_;
    QStringList arguments_;
    int timeoutSeconds_;
    std::unique_ptr<QProcess> process_;
    QByteArray buffer_;
    quint64 generation_ = 0; // counts the processes started: a document lives in one
};

// The process side: answers the requests on standard input until it ends.
// Returns the exit status.
int RunEngineProcess();

// The argument that makes a program run RunEngineProcess.
inline constexpr char kEngineProcessArgument[] = "--document-engine";

} // namespace qm
