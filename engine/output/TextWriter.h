#pragma once
// Plain text ("txt", FileFormat 2): the document's text in UTF-8.

#include "Outputs.h"

#include <QString>
#include <QTextListFormat>

class QTextBlock;

namespace qm::engine {

void WritePlainText(const EngineDocument& document, const WriteOptions& options, QIODevice& device);

// What goes before a list item's text: its bullet or number as the list counts,
// indented by its level; empty for a paragraph outside a list.
QString ListMarker(const QTextBlock& block);

// A list item's number as its list style writes it: 4, d, D, iv, IV.
QString ItemNumberText(QTextListFormat::Style style, int number);

} // namespace qm::engine
