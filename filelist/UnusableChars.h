#pragma once
// Which names a folder scan passes over.

#include <QString>

namespace qm {

// True when some character of the name cannot be used in a path the program builds.
bool HasUnusableChars(const QString& name);

} // namespace qm
