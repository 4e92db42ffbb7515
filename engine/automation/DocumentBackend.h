#pragma once
// What the engine's automation objects do with files: open one into an engine
// document laid out for a page, save a document in one of the output formats.
// The usual backend is the engine's reader and writers in this process; the
// window runs them in a process of their own under a time limit
// (convert/common/EngineProcess.h); the benchmark puts a no-op backend in to
// time the layer alone.

#include "engine/document/EngineDocument.h"
#include "engine/output/Outputs.h"

#include <QString>

#include <memory>

namespace qm::automation {

// A document a backend has opened; where it lives is the backend's business
// (in this process, or in a process of its own).
class OpenedDocument {
public:
    virtual ~OpenedDocument() = default;
    virtual void saveAs(const QString& path, const engine::OutputFormat& format) = 0;
};

// What Open is told besides the file and its page: the message as it was given
// and what the document does with its attachments.
struct MessageOptions {
    QString original;     // empty: the opened file is the message as given
    QString originalName; // the name the original is embedded under
    engine::AttachmentMode attachments = engine::AttachmentMode::List;
    QString attachmentFolder; // extract: where they are saved
};

class DocumentBackend {
public:
    virtual ~DocumentBackend() = default;
    // Raises qm::Failure when the file cannot be opened.
    virtual std::unique_ptr<OpenedDocument> open(const QString& path, const engine::PageSetup& page) = 0;
    // The same with the message's options; a backend that only writes what the
    // window asks for (RTF, attachments listed) leaves them aside.
    virtual std::unique_ptr<OpenedDocument> openMessage(const QString& path, const engine::PageSetup& page,
                                                        const MessageOptions& /*options*/)
    {
        return open(path, page);
    }
};

} // namespace qm::automation
