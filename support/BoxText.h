#pragma once
// The texts of message and input boxes are built with CR LF or lone CR line breaks;
// the boxes show them as line breaks.

#include <QString>

namespace qm {

// The text as a box shows it: CR LF and lone CR become line breaks (LF).
QString BoxDisplayText(const QString& text);

} // namespace qm
