#pragma once
// Plain text of a message part as it is shown: line ends made uniform and
// format=flowed paragraphs (soft line breaks) joined.

#include <QString>

namespace qm::engine::reader {

// CR LF and lone CR become LF.
QString normalizeLineEnds(QString text);

// Joins the soft-broken lines of format=flowed text: a line ending in a space
// continues on the next line of the same quote depth; with delSp that space goes.
// Space-stuffing is removed; quoted lines keep their ">" markers; "-- " (the
// signature separator) is never a soft break.
QString joinFlowed(const QString& text, bool delSp);

} // namespace qm::engine::reader
