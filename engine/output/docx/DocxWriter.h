#pragma once
// WordprocessingML ("docx", FileFormat 16): the document a current word
// processor opens first, with the RTF's page, header block, formatting, lists,
// tables, links and pictures.

#include "engine/output/Outputs.h"

namespace qm::engine {

// The same document gives the same bytes: the creation date is the message's,
// and the entries of the archive carry one fixed time.
void WriteDocx(const EngineDocument& document, const WriteOptions& options, QIODevice& device);

} // namespace qm::engine
