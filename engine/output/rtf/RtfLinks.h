#pragma once
// Which link targets become HYPERLINK fields, and the target as it goes
// between the quotes of the field instruction.

#include <QByteArray>
#include <QString>

namespace qm::engine {

// The target for a HYPERLINK field, percent-encoded so that it holds no quote,
// backslash, brace, space or control character (nothing can end the quoted
// argument or add a switch); empty when the link must stay plain text (any
// scheme other than http, https, mailto and ftp, or an unusable address).
QByteArray HyperlinkTarget(const QString& href);

} // namespace qm::engine
