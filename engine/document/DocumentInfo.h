#pragma once
// What a document says about itself, taken from its message: writers put it in
// their information block or metadata.

#include <QDateTime>
#include <QString>

namespace qm::engine {

struct DocumentInfo {
    QString title;     // the decoded subject
    QString author;    // the decoded sender
    QDateTime created; // the message date, else when the document was opened
    QString messageId; // the Message-ID, without angle brackets; empty when it has none
};

} // namespace qm::engine
