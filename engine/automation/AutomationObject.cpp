/*
 * Builds the failures this layer raises and the helpers a late-bound caller uses. Each helper
 * checks its handle or variant first and raises through raiseAutomation, so every failure carries
 * its number and a description, with any detail appended.
 */
#include "AutomationObject.h"

namespace qm::automation {

// Four numbers get this layer's own wording and any other takes standardDescription; a non-empty
// detail follows after a colon, so ObjectRequired with detail "x" reads "Object required: x".
Failure automationFailure(int number, const QString& detail)
{
    QString text;
    switch (number) {
    case err::ObjectNotSet: text = QStringLiteral("Object variable or With block variable not set"); break;
    case err::ObjectRequired: text = QStringLiteral("Object required"); break;
    case err::ArgumentNotOptional: text = QStringLiteral("Argument not optional"); break;
    case err::ServerUnavailable:
        text = QStringLiteral("The remote server machine does not exist or is unavailable");
        break;
    default: text = standardDescription(number); break;
    }
    if (!detail.isEmpty())
        text += QStringLiteral(": ") + detail;
    return Failure{number, text};
}

void raiseAutomation(int number, const QString& detail) { throw automationFailure(number, detail); }

Variant AutomationObject::defaultProperty() { raiseAutomation(qm::err::NoSuchMember); }

Variant objectVariant(ObjectPtr object) { return QVariant::fromValue(std::move(object)); }

ObjectPtr toObject(const Variant& value)
{
    // A variant of another type and one holding an empty handle both end in ObjectRequired.
    if (value.metaType() == QMetaType::fromType<ObjectPtr>()) {
        if (ObjectPtr object = value.value<ObjectPtr>())
            return object;
    }
    raiseAutomation(err::ObjectRequired);
}

Variant invoke(const ObjectPtr& object, QStringView member, const NamedArguments& arguments)
{
    if (!object)
        raiseAutomation(err::ObjectNotSet);
    return object->call(member, arguments);
}

Variant defaultPropertyOf(const ObjectPtr& object)
{
    if (!object)
        raiseAutomation(err::ObjectNotSet);
    return object->defaultProperty();
}

} // namespace qm::automation
