#pragma once
// Half-written files that a process removes when a stopping signal (SIGTERM,
// SIGINT, SIGHUP) ends it: a worker stopped by its coordinator leaves neither a
// result nor a temporary file behind.

#include <QByteArray>

namespace qm {

// While it lives, the file at nativePath is removed if the process is stopped.
// Up to 16 at a time; more are not remembered.
class RemoveIfKilled {
public:
    explicit RemoveIfKilled(const QByteArray& nativePath);
    ~RemoveIfKilled();
    RemoveIfKilled(const RemoveIfKilled&) = delete;
    RemoveIfKilled& operator=(const RemoveIfKilled&) = delete;

private:
    int slot_ = -1;
};

// Makes the stopping signals remove the remembered files and end the process
// with the signal's own status.
void RemoveRememberedFilesWhenStopped();

} // namespace qm
