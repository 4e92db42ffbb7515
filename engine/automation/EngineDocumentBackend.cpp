#include "EngineDocumentBackend.h"

#include "engine/reader/OpenDocument.h"
#include "engine/rtf/RtfWriter.h"

namespace qm::automation {

namespace {

class EngineDocumentBackend final : public DocumentBackend {
public:
    engine::EngineDocument open(const QString& path) override { return engine::OpenDocument(path); }
    void saveAsRtf(const engine::EngineDocument& document, const QString& path) override
    {
        engine::SaveAsRtf(document, path);
    }
};

} // namespace

void DocumentBackend::saveAs(const engine::EngineDocument& document, const QString& path, engine::SaveFormat format)
{
    if (format == engine::SaveFormat::Rtf)
        saveAsRtf(document, path);
    else
        engine::SaveDocumentAs(document, path, format);
}

std::shared_ptr<DocumentBackend> engineDocumentBackend()
{
    static const auto backend = std::make_shared<EngineDocumentBackend>();
    return backend;
}

} // namespace qm::automation
