/*
 * Keeps each class's factory and running lookup in one hash keyed by the lower-cased identifier.
 * Every method lowercases before it looks up, so "Word.Application" and "word.application" name
 * the same entry and a second registration replaces the first.
 */
#include "ClassRegistry.h"

namespace qm::automation {

void ClassRegistry::registerClass(const QString& programmaticId, Factory create, RunningLookup running)
{
    classes_.insert(programmaticId.toLower(), Entry{std::move(create), std::move(running)});
}

void ClassRegistry::unregisterClass(const QString& programmaticId) { classes_.remove(programmaticId.toLower()); }

bool ClassRegistry::isRegistered(const QString& programmaticId) const
{
    return classes_.contains(programmaticId.toLower());
}

ObjectPtr ClassRegistry::createObject(const QString& programmaticId) const
{
    // An unknown identifier, an entry without a factory and a factory that gives null all raise
    // CannotCreateObject, with the identifier as the caller wrote it, not lower-cased.
    const auto it = classes_.constFind(programmaticId.toLower());
    if (it == classes_.constEnd() || !it->create)
        raiseAutomation(qm::err::CannotCreateObject, programmaticId);
    ObjectPtr object = it->create();
    if (!object)
        raiseAutomation(qm::err::CannotCreateObject, programmaticId);
    return object;
}

ObjectPtr ClassRegistry::getRunningObject(const QString& programmaticId) const
{
    const auto it = classes_.constFind(programmaticId.toLower());
    // A class registered without a running lookup counts as never running.
    if (it == classes_.constEnd() || !it->running)
        raiseAutomation(qm::err::CannotCreateObject, programmaticId);
    ObjectPtr object = it->running();
    if (!object)
        raiseAutomation(qm::err::CannotCreateObject, programmaticId);
    return object;
}

} // namespace qm::automation
