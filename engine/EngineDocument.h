#pragma once
// A document the engine has opened: the rendered rich text and what the RTF
// writer puts into the document's information block.

#include <QDateTime>
#include <QString>
#include <QTextDocument>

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
struct EngineDocument {
    std::unique_ptr<QTextDocument> text;
    DocumentInfo info;
};

} // namespace qm::engine
