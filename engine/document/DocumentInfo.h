#pragma once
// What a document says about itself, taken from its message: writers put it in
// their information block or metadata.

#include <QDateTime>
#include <QString>

namespace qm::engine {

struct DocumentInfo {
    QString title;     // the decoded subject
    QString author;    // the decoded sender
    // The message's date; invalid when it has none. Never the time of the run
    // or of a file, so the same message gives the same document every time.
    QDateTime created;
    QString messageId; // the Message-ID, without angle brackets; empty when it has none
};

} // namespace qm::engine
