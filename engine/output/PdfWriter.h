#pragma once
// PDF ("pdf", FileFormat 17): the RTF's page, text as text, links and pictures.

#include "Outputs.h"

namespace qm::engine {

void WritePdf(const EngineDocument& document, const WriteOptions& options, QIODevice& device);

} // namespace qm::engine
