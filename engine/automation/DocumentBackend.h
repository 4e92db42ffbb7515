#pragma once
// What the engine's automation objects do with files: open one into an engine
// document, save a document as RTF. The usual backend is the engine's reader and
// RTF writer; the benchmark puts a no-op backend in to time the layer alone.

#include "engine/EngineDocument.h"

#include <QString>

#include <memory>

namespace qm::automation {

class DocumentBackend {
public:
    virtual ~DocumentBackend() = default;
    virtual engine::EngineDocument open(const QString& path) = 0;
    virtual void saveAsRtf(const engine::EngineDocument& document, const QString& path) = 0;
};

// The engine's reader (format detected from the content) and its RTF writer.
std::shared_ptr<DocumentBackend> engineDocumentBackend();

} // namespace qm::automation
