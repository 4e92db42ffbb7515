#pragma once
// Automation classes by programmatic identifier ("Word.Application"). The
// registry is handed to whoever creates objects, so tests can put their own
// classes under the same identifier.

#include "AutomationObject.h"

#include <QHash>
#include <QString>

#include <functional>

namespace qm::automation {

class ClassRegistry {
public:
    using Factory = std::function<ObjectPtr()>;
    // Answers a live instance of the class, or nullptr when none is running.
    using RunningLookup = std::function<ObjectPtr()>;

    // Registers (or replaces) a class. Identifiers ignore letter case.
    void registerClass(const QString& programmaticId, Factory create, RunningLookup running = {});
    void unregisterClass(const QString& programmaticId);
    bool isRegistered(const QString& programmaticId) const;

    // A new object of the class. Raises 429 when the class is unknown or its
    // factory gives nothing; a failure the factory raises passes through.
    ObjectPtr createObject(const QString& programmaticId) const;

    // A live instance of the class. Raises 429 when there is none.
    ObjectPtr getRunningObject(const QString& programmaticId) const;

private:
    struct Entry {
        Factory create;
        RunningLookup running;
    };
    QHash<QString, Entry> classes_;
};

} // namespace qm::automation
