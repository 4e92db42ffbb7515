#pragma once
// The order in which the program takes the names of a folder. The file system
// lists them in no order a user could follow, so every listing is sorted by name:
// ignoring letter case first, and names that differ only in case by their UTF-8
// bytes, so "B" comes before "b" and "a" before both.

#include <QString>
#include <QStringList>

namespace qm {

// True when name a comes before name b in a folder listing.
bool NameBefore(const QString& a, const QString& b);

// Sorts the names of a folder listing into that order.
void SortLikeListing(QStringList& names);

} // namespace qm
