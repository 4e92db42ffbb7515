#pragma once
// A document the engine has opened: the rendered rich text and what the RTF
// writer puts into the document's information block.

#include <QDateTime>
#include <QString>
#include <QTextDocument>
#include <QTextFormat>

#include <memory>

namespace qm::engine {

struct DocumentInfo {
    QString title;     // the decoded subject
    QString author;    // the decoded sender
    QDateTime created; // the message date, else when the document was opened
};

// Images are kept as resources of the text document under the names the text
// refers to, as QByteArray with the image file's original bytes, so a writer can
// pass JPEG data through unchanged.
// Paragraph properties the reader sets for the writer.
// The reply-quote level of a paragraph (1 and up); a quote shows a bar at its left.
inline constexpr int QuoteLevelProperty = QTextFormat::UserProperty + 1;
// List properties: the number of a list's first item, when it is not 1.
inline constexpr int ListStartProperty = QTextFormat::UserProperty + 2;

struct EngineDocument {
    std::unique_ptr<QTextDocument> text;
    DocumentInfo info;
};

} // namespace qm::engine
