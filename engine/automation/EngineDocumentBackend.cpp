#include "EngineDocumentBackend.h"

#include "engine/input/OpenDocument.h"

namespace qm::automation {

namespace {

class EngineDocumentBackend final : public DocumentBackend {
public:
    engine::EngineDocument open(const QString& path, const engine::PageSetup& page) override
    {
        return engine::OpenDocument(path, page);
    }
    void saveAs(const engine::EngineDocument& document, const QString& path, const engine::OutputFormat& format) override
    {
        engine::SaveDocumentAs(document, path, format, engine::DefaultWriteOptions(document));
    }
};

} // namespace

std::shared_ptr<DocumentBackend> engineDocumentBackend()
{
    static const auto backend = std::make_shared<EngineDocumentBackend>();
    return backend;
}

} // namespace qm::automation
