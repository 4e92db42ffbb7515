#pragma once
// The texts of message and input boxes are built with CR LF or lone CR line breaks;
// the boxes show them as line breaks.

#include <QString>

namespace qm {

// The text as a box shows it: CR LF and lone CR become line breaks (LF).
QString BoxDisplayText(const QString& text);

// A box wraps its text at spaces only, so a long path would run out of the box.
// This gives every run of more than `longestRun` characters without a space an
// invisible break chance (U+200B) after each separator and, where a name is
// longer than that, after every `longestRun` characters of it.
QString WithBreakChances(const QString& text, int longestRun = 32);

inline constexpr QChar kBreakChance = QChar(0x200B);

} // namespace qm
