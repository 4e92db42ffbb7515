#pragma once
// PDF ("pdf") with what --attachments asks of it: embed puts the message as
// given and its attachments into the finished PDF as files, append puts the
// pages of PDF attachments after the document's. Otherwise the PDF writer's
// bytes as they are.

#include "Outputs.h"

namespace qm::engine {

void WritePdfWithAttachments(const EngineDocument& document, const WriteOptions& options, QIODevice& device);

} // namespace qm::engine
