#pragma once
// Pure routines on path strings. The separator is the platform's one ('/' here);
// each routine takes it as a parameter so the same rules can be checked with '\'.
// Positions are counted from 1 in the comments, as users and reports count them.

#include <QChar>
#include <QString>

namespace qm {

#ifdef Q_OS_WIN
inline constexpr QChar kSeparator = QLatin1Char('\\');
#else
inline constexpr QChar kSeparator = QLatin1Char('/');
#endif

// The text after the last separator ("" for "", a path ending in a separator).
QString GetFileName(const QString& path, QChar sep = kSeparator);

// The text up to and including the last separator; "" when there is none.
QString GetFolderPath(const QString& path, QChar sep = kSeparator);

// The name without its last extension; a name whose only dot is its first
// character, or that has no dot, comes back unchanged.
QString StripExtension(const QString& name);

// Doubled separators made single in one left-to-right pass; a path that begins
// with two or more separators comes back with exactly two leading ones (a network
// prefix). With '\\' a single leading separator becomes two as well; with '/' it
// is the root and stays single.
QString CollapseBackslashes(const QString& path, QChar sep = kSeparator);

} // namespace qm
