#pragma once
// A file name made from text that a message chose (a subject, an attachment's
// name): safe to create in any folder and to copy to the common file systems.

#include <QString>

namespace qm {

// The text as one file name: separators, the characters common file systems
// refuse (<>:"/\|?*) and runs of white space become one space; control and
// format characters (a decoded NUL, a right-to-left override) are dropped;
// leading and trailing spaces and dots go; a reserved device name (CON, NUL,
// COM1, ...) gets a "_" in front; at most maxBytes bytes of UTF-8, never cut
// inside a character. Empty when nothing is left. One pass, and it stops once
// the name is full, so a subject of any length costs no more than its first
// characters.
QString SafeFileName(const QString& text, int maxBytes);

} // namespace qm
