/*
 * Checks a call's named arguments against a member's parameter names once, at construction, and
 * then reads single parameters by name with type checks. Matching ignores letter case through
 * sameName. The binding keeps only a reference to the argument list, so that list must outlive it.
 */
#include "NamedArgumentBinding.h"

namespace qm::automation {

NamedArgumentBinding::NamedArgumentBinding(const NamedArguments& arguments,
                                           std::initializer_list<QStringView> parameters)
    : arguments_(arguments)
{
    // Each argument is checked for a known name first, then against every earlier argument. A
    // duplicate is therefore reported at its second occurrence, and an unknown duplicated name
    // raises NamedArgumentNotFound at its first.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& name = arguments[i].name;
        bool known = false;
        for (QStringView p : parameters) {
            if (sameName(name, p)) {
                known = true;
                break;
            }
        }
        if (!known)
            raiseAutomation(qm::err::NamedArgumentNotFound, name);
        for (qsizetype j = 0; j < i; ++j) {
            if (sameName(arguments[j].name, name))
                raiseAutomation(qm::err::InvalidCall, name);
        }
    }
}

// A linear scan that returns the first match; the constructor has already ruled out a second one.
const Variant* NamedArgumentBinding::find(QStringView parameter) const
{
    for (const NamedArgument& a : arguments_) {
        if (sameName(a.name, parameter))
            return &a.value;
    }
    return nullptr;
}

QString NamedArgumentBinding::string(QStringView parameter, const QString& fallback) const
{
    const Variant* v = find(parameter);
    if (!v)
        return fallback;
    if (v->metaType() == QMetaType::fromType<QString>())
        return v->toString();
    // Other convertible kinds, such as numbers, become their text; an object reference is refused
    // even where the variant could convert it.
    if (!v->canConvert<QString>() || v->metaType() == QMetaType::fromType<ObjectPtr>())
        raiseAutomation(qm::err::TypeMismatch, parameter.toString());
    return v->toString();
}

int NamedArgumentBinding::integer(QStringView parameter, int fallback) const
{
    const Variant* v = find(parameter);
    if (!v)
        return fallback;
    bool ok = false;
    // A value with no integer reading leaves ok false and raises TypeMismatch rather than giving
    // the fallback.
    const int value = v->toInt(&ok);
    if (!ok)
        raiseAutomation(qm::err::TypeMismatch, parameter.toString());
    return value;
}

bool NamedArgumentBinding::boolean(QStringView parameter, bool fallback) const
{
    const Variant* v = find(parameter);
    if (!v)
        return fallback;
    // A real bool is taken as it is; anything else must read as an integer, and any nonzero value
    // counts as true, so 2 gives true and 0 gives false.
    if (v->metaType() == QMetaType::fromType<bool>())
        return v->toBool();
    bool ok = false;
    const int value = v->toInt(&ok);
    if (!ok)
        raiseAutomation(qm::err::TypeMismatch, parameter.toString());
    return value != 0;
}

void expectNoArguments(const NamedArguments& arguments)
{
    // Only the first argument's name is reported, however many were passed.
    if (!arguments.isEmpty())
        raiseAutomation(qm::err::NamedArgumentNotFound, arguments.first().name);
}

} // namespace qm::automation
