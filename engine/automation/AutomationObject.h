#pragma once
// Late-bound automation objects: members are called by name (letter case
// ignored) with named arguments, values travel as variants, and an object may
// hold other objects in a variant. Failures are raised as qm::Failure values.

#include "support/Failure.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <QVariant>

#include <memory>

namespace qm::automation {

using Variant = QVariant;

struct NamedArgument {
    QString name;
    Variant value;

    bool operator==(const NamedArgument&) const = default;
};
using NamedArguments = QList<NamedArgument>;

class AutomationObject;
using ObjectPtr = std::shared_ptr<AutomationObject>;

// A failure of this layer with its standard description.
Failure automationFailure(int number, const QString& detail = {});
[[noreturn]] void raiseAutomation(int number, const QString& detail = {});

class AutomationObject {
public:
    virtual ~AutomationObject() = default;

    // Calls a method or reads a property. Raises 438 for a member the object does
    // not have and 448 for a named argument the member does not take.
    virtual Variant call(QStringView member, const NamedArguments& arguments) = 0;

    // The value of the object itself. Raises 438 when it has none.
    virtual Variant defaultProperty();
};

// A variant holding an object handle, and back (424 when it holds none).
Variant objectVariant(ObjectPtr object);
ObjectPtr toObject(const Variant& value);

// Calls through a handle the way a late-bound caller does: an empty handle
// raises 91 before anything else happens.
Variant invoke(const ObjectPtr& object, QStringView member, const NamedArguments& arguments = {});
Variant defaultPropertyOf(const ObjectPtr& object);

} // namespace qm::automation

Q_DECLARE_METATYPE(qm::automation::ObjectPtr)
