#pragma once
// What the engine's automation objects do with files: open one into an engine
// document, save a document as RTF or another format. The usual backend is the
// engine's reader and writers; the benchmark puts a no-op backend in to time the
// layer alone.

#include "engine/EngineDocument.h"
#include "engine/formats/DocumentFormats.h"

#include <QString>

#include <memory>

namespace qm::automation {

class DocumentBackend {
public:
    virtual ~DocumentBackend() = default;
    virtual engine::EngineDocument open(const QString& path) = 0;
    virtual void saveAsRtf(const engine::EngineDocument& document, const QString& path) = 0;
    // RTF goes to saveAsRtf, every other format to the engine's writer of it.
    virtual void saveAs(const engine::EngineDocument& document, const QString& path, engine::SaveFormat format);
};

} // namespace qm::automation
