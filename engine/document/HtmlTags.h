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

// Copies the text from `from` up to the next '<' into `out` and returns where
// that '<' is; copies the rest and returns -1 when no tag follows.
qsizetype copyTextToTag(const QString& html, qsizetype from, QString& out);

// When a comment starts at `lt`, the index just past its end (the text length
// when it never closes); else -1.
qsizetype commentEnd(const QString& html, qsizetype lt);

} // namespace qm::engine::reader
