#pragma once
// What the engine's automation objects do with files: open one into an engine
// document laid out for a page, save a document in one of the output formats.
// The usual backend is the engine's reader and writers; the benchmark puts a
// no-op backend in to time the layer alone.

#include "engine/document/EngineDocument.h"
#include "engine/output/Outputs.h"

#include <QString>

#include <memory>

namespace qm::automation {

class DocumentBackend {
public:
    virtual ~DocumentBackend() = default;
    virtual engine::EngineDocument open(const QString& path, const engine::PageSetup& page) = 0;
    virtual void saveAs(const engine::EngineDocument& document, const QString& path,
                        const engine::OutputFormat& format) = 0;
};

} // namespace qm::automation
