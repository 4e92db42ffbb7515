#pragma once
// Opening a file in the document engine: a MIME message (the prepared .mht),
// an HTML page or plain text, detected from the content ("Format 0"), rendered
// into rich text.

#include "engine/document/EngineDocument.h"

#include <QByteArray>
#include <QString>

namespace qm::engine {

// Opens a message file (Format 0 = detect) and renders it for the page (a
// picture's percentage width is a share of its text width). Raises
// qm::Failure: 53 missing file, 70 permission denied, 75 other read errors.
EngineDocument OpenDocument(const QString& path, const PageSetup& page);

// Same on bytes already in memory (for the fuzzer and tests); by default for
// the paper of the default locale.
EngineDocument OpenDocumentFromBytes(const QByteArray& bytes, const PageSetup& page = PageSetupForLocale(QLocale()));

} // namespace qm::engine
