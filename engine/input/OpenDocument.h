#pragma once
// Opening a file in the document engine: a MIME message (the prepared .mht),
// an HTML page or plain text, detected from the content ("Format 0"), rendered
// into rich text; the document keeps the message as given and its attachments.

#include "engine/document/EngineDocument.h"

#include <QByteArray>
#include <QString>

namespace qm::engine {

// How a message is opened besides its page.
struct OpenOptions {
    PageSetup page = PageSetupForLocale(QLocale());
    AttachmentMode attachments = AttachmentMode::List;
    QString attachmentFolder; // extract: where the attachments are saved
    // The message as it was given (the converter opens a prepared copy of it):
    // the file's bytes, or bytes [originalBegin, originalEnd) of it; empty: the
    // opened file itself.
    QString original;
    QString originalName; // the name the original is embedded under; empty: its file's
};

// Opens a message file (Format 0 = detect) and renders it for the page (a
// picture's percentage width is a share of its text width). Raises
// qm::Failure: 53 missing file, 70 permission denied, 75 other read errors.
EngineDocument OpenDocument(const QString& path, const PageSetup& page);
EngineDocument OpenDocument(const QString& path, const OpenOptions& options);

// Same on bytes already in memory (for the fuzzer and tests); by default for
// the paper of the default locale.
EngineDocument OpenDocumentFromBytes(const QByteArray& bytes, const PageSetup& page = PageSetupForLocale(QLocale()));
EngineDocument OpenDocumentFromBytes(const QByteArray& bytes, const OpenOptions& options);

} // namespace qm::engine
