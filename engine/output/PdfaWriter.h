#pragma once
// Archival PDF ("pdfa"): PDF/A-3b as far as this machine can check it. The pages
// are drawn by Qt's PDF/A-1b writer (every font embedded with its Unicode map,
// an sRGB output intent), then rewritten (PdfRewrite.h) to carry the message as
// given and its attachments as associated files, with XMP metadata of part 3,
// conformance B.

#include "Outputs.h"

namespace qm::engine {

void WritePdfa(const EngineDocument& document, const WriteOptions& options, QIODevice& device);

} // namespace qm::engine
