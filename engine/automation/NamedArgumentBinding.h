#pragma once
// Matching the named arguments of one call against the parameters a member takes.

#include "AutomationObject.h"

#include <initializer_list>

namespace qm::automation {

class NamedArgumentBinding {
public:
    // Raises 448 for a name that is not among the parameters (letter case
    // ignored) and 5 for a parameter given twice.
    NamedArgumentBinding(const NamedArguments& arguments, std::initializer_list<QStringView> parameters);

    // The value passed for a parameter, or nullptr when it was left out.
    const Variant* find(QStringView parameter) const;

    // Typed reads; a value of the wrong kind raises 13, a left-out one gives the fallback.
    QString string(QStringView parameter, const QString& fallback = {}) const;
    int integer(QStringView parameter, int fallback) const;
    bool boolean(QStringView parameter, bool fallback) const;

private:
    const NamedArguments& arguments_;
};

// Raises 448 unless the call passed no named arguments at all.
void expectNoArguments(const NamedArguments& arguments);

inline bool sameName(QStringView a, QStringView b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

} // namespace qm::automation
