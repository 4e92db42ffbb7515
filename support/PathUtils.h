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

// Doubled separators made single in one left-to-right pass. With '\' a path that
// begins with a separator comes back with exactly two leading ones (a network
// prefix); with '/' that holds for a path beginning with two or more, while a
// path beginning with exactly one ("/home/a") keeps its single one.
QString CollapseBackslashes(const QString& path, QChar sep = kSeparator);

} // namespace qm
