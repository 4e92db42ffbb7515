/*
 * Adapts the engine's reader and writers to the automation DocumentBackend interface. open and
 * openMessage read a file through engine::OpenDocument and wrap the result in an OpenedDocument.
 * That object's saveAs writes the document with its default write options and then, in extract
 * mode, saves the attachments. Every caller of engineDocumentBackend shares the same backend
 * object.
 */
#include "EngineDocumentBackend.h"

#include "engine/input/OpenDocument.h"
#include "engine/output/AttachmentFolder.h"

namespace qm::automation {

namespace {

class OpenedEngineDocument final : public OpenedDocument {
public:
    explicit OpenedEngineDocument(engine::EngineDocument document) : document_(std::move(document)) {}
    void saveAs(const QString& path, const engine::OutputFormat& format) override
    {
        engine::SaveDocumentAs(document_, path, format, engine::DefaultWriteOptions(document_));
        // Runs only after the document itself is written; for every mode but extract, saveAs
        // writes nothing besides the document.
        if (document_.message.mode == engine::AttachmentMode::Extract)
            engine::SaveAttachments(document_.message);
    }

private:
    engine::EngineDocument document_;
};

class EngineDocumentBackend final : public DocumentBackend {
public:
    std::unique_ptr<OpenedDocument> open(const QString& path, const engine::PageSetup& page) override
    {
        return std::make_unique<OpenedEngineDocument>(engine::OpenDocument(path, page));
    }
    std::unique_ptr<OpenedDocument> openMessage(const QString& path, const engine::PageSetup& page,
                                                const MessageOptions& message) override
    {
        // Gathers the page and the four converter options into one OpenOptions, whereas open()
        // passes only the page.
        engine::OpenOptions options;
        options.page = page;
        options.original = message.original;
        options.originalName = message.originalName;
        options.attachments = message.attachments;
        options.attachmentFolder = message.attachmentFolder;
        return std::make_unique<OpenedEngineDocument>(engine::OpenDocument(path, options));
    }
};

} // namespace

std::shared_ptr<DocumentBackend> engineDocumentBackend()
{
    // A function-local static, so the backend is built once on the first call (thread-safely under
    // C++11) and every later call shares it.
    static const auto backend = std::make_shared<EngineDocumentBackend>();
    return backend;
}

} // namespace qm::automation
