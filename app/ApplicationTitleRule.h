#pragma once
#include <QString>

namespace qm {

// The application title made from a product name: the name is cut before its
// last blank, and again while it is longer than 40 characters. A name without
// a blank is the title as it stands.
QString ApplicationTitleFor(const QString& productName);

// Sets the application title from the product name.
void SetApplicationTitle();

} // namespace qm
