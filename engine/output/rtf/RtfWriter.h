#pragma once
// Rich Text Format ("rtf", FileFormat 6): the window's format.

#include "engine/output/Outputs.h"

namespace qm::engine {

// The same document gives the same bytes.
void WriteRtf(const EngineDocument& document, const WriteOptions& options, QIODevice& device);

} // namespace qm::engine
