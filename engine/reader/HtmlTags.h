#pragma once
// The small pieces every pass over raw HTML text needs: which characters make a
// tag's name, and where a tag ends.

#include <QChar>
#include <QString>

namespace qm::engine::reader {

bool isTagNameChar(QChar c);

// End of the tag that starts at `lt` (index just past '>'), honouring quoted
// attribute values; the text length when the tag never closes.
qsizetype tagEnd(const QString& s, qsizetype lt);

} // namespace qm::engine::reader
