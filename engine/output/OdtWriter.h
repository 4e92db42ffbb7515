#pragma once
// OpenDocument text ("odt", FileFormat 23).

#include "Outputs.h"

namespace qm::engine {

void WriteOdt(const EngineDocument& document, const WriteOptions& options, QIODevice& device);

} // namespace qm::engine
