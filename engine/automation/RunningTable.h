#pragma once
// The per-user table of live automation instances, so "obtain the running
// object" also finds instances of other processes of the same user.
//
// Each process that holds live instances of a class keeps one lock file in the
// table folder, named "<class>.<pid>", locked (flock) for the life of the
// process and holding the number of its live instances and the instances' name.
// Another process sees the holder as alive while the lock is held; a file whose
// lock can be taken belongs to a process that has died and is removed. Entering
// and leaving an instance only rewrites the count, so registering per message
// costs one small write.

#include "AutomationObject.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>

namespace qm::automation {

class RunningTable : public std::enable_shared_from_this<RunningTable> {
public:
    // The user's table: $XDG_RUNTIME_DIR/quillmere-engine, or a private folder
    // (mode 0700) under the system's temporary location when that is not set.
    static QString defaultFolder();

    // The one table object of this process for a folder (created 0700 if needed).
    static std::shared_ptr<RunningTable> forFolder(const QString& folder);
    static std::shared_ptr<RunningTable> forUser() { return forFolder(defaultFolder()); }

    ~RunningTable();
    RunningTable(const RunningTable&) = delete;
    RunningTable& operator=(const RunningTable&) = delete;

    const QString& folder() const { return folder_; }
    // False when the folder could not be made private to the user; instances are
    // then only found within this process.
    bool usable() const { return usable_; }

    // A live instance: while the registration is held (until revoke()).
    class Registration {
    public:
        Registration() = default;
        Registration(Registration&& other) noexcept;
        Registration& operator=(Registration&& other) noexcept;
        ~Registration() { revoke(); }
        void revoke();
        bool active() const { return table_ != nullptr; }

    private:
        friend class RunningTable;
        std::shared_ptr<RunningTable> table_;
        QString classKey_;
        quint64 id_ = 0;
    };

    // name is what another process reads as the instance's default property.
    Registration enter(const QString& programmaticId, const ObjectPtr& object, const QString& name);

    struct Found {
        qint64 pid = 0;
        QString name;
        ObjectPtr local; // the object itself when it lives in this process
    };
    // A live instance of the class: this process's own first (latest entered),
    // then those of other processes. Stale files of dead processes are removed.
    std::optional<Found> findLive(const QString& programmaticId);

    // Live instances of this process for a class (for tests and the benchmark).
    int localCount(const QString& programmaticId) const;

private:
    explicit RunningTable(QString folder);

    struct Local {
        quint64 id;
        std::weak_ptr<AutomationObject> object;
        QString name;
    };
    struct ClassState {
        QList<Local> live;
        int fd = -1;          // our locked file, kept open once made
        QString fileName;
    };

    void leave(const QString& classKey, quint64 id);
    bool writeCount(ClassState& state); // under mutex_
    std::optional<Found> findInOtherProcesses(const QString& classKey);

    QString folder_;
    bool usable_ = false;
    mutable std::mutex mutex_;
    QHash<QString, ClassState> classes_;
    quint64 nextId_ = 1;
};

} // namespace qm::automation
