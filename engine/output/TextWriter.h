#pragma once
// Plain text ("txt", FileFormat 2): the document's text in UTF-8.

#include "Outputs.h"

#include <QString>

class QTextBlock;

namespace qm::engine {

void WritePlainText(const EngineDocument& document, const WriteOptions& options, QIODevice& device);

// What goes before a list item's text: its bullet or number as the list counts,
// indented by its level; empty for a paragraph outside a list.
QString ListMarker(const QTextBlock& block);

} // namespace qm::engine
