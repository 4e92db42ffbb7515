#pragma once
// Opening a file in the document engine: a MIME message (the prepared .mht),
// an HTML page or plain text, detected from the content ("Format 0"), rendered
// into rich text.

#include "engine/EngineDocument.h"

#include <QByteArray>
#include <QString>

namespace qm::engine {

// Opens a message file (Format 0 = detect) and renders it. Raises qm::Failure:
// 53 missing file, 70 permission denied, 75 other read errors.
EngineDocument OpenDocument(const QString& path);

// Same on bytes already in memory (for the fuzzer and tests).
EngineDocument OpenDocumentFromBytes(const QByteArray& bytes);

} // namespace qm::engine
