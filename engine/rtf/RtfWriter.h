#pragma once
// The RTF writer of the document engine ("SaveAs" with file format 6).

#include "engine/EngineDocument.h"

#include <QByteArray>
#include <QString>

namespace qm::engine {

// The RTF text of a document (same input, same bytes).
QByteArray WriteRtf(const EngineDocument& document);

// Writes it atomically (a temporary file renamed over the target): a failed
// save never leaves a half-written file. Raises qm::Failure (70 permission denied, 76 path not found, 75 other).
void SaveAsRtf(const EngineDocument& document, const QString& path);

} // namespace qm::engine
