#pragma once
// word/numbering.xml: each list of the walk numbers on its own, as one
// abstract numbering of nine levels (its own style on the level it sits at)
// and the numbering paragraphs name by w:numId, its place among the lists plus one.

#include <QByteArray>

namespace qm::engine {

class ListNumbering;

// Empty when the document has no lists.
QByteArray DocxNumberingXml(const ListNumbering& lists);

} // namespace qm::engine
