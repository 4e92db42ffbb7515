#pragma once
// A document the engine has opened: the rendered rich text, what writers put
// into its information block, and the page it was laid out for.

#include "DocumentInfo.h"
#include "MessageAttachments.h"
#include "PageSetup.h"

#include <QTextDocument>
#include <QTextFormat>

#include <memory>

namespace qm::engine {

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
    // The page the reader laid it out for, which writers take by default; a
    // document made some other way has the locale's.
    PageSetup page = PageSetupForLocale(QLocale());
    // The message as given and its attachments, read when a writer needs them.
    MessageAttachments message;
};

} // namespace qm::engine
