#pragma once
#include <QString>

namespace qm {

inline constexpr char16_t kProductName[] = u"Quillmere";

// The title of every message box and input box that names no title of its own.
// Set once at start-up; "Quillmere" until then.
QString ApplicationTitle();
void StoreApplicationTitle(const QString& title);

} // namespace qm
