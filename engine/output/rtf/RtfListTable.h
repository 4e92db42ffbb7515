#pragma once
// The lists of a document as RTF holds them: each list of the walk becomes one
// RTF list (nine levels, its own style on the level it sits at) and one
// override that paragraphs name with \ls, so each list numbers on its own.

#include <QString>

namespace qm::engine {

class ListNumbering;
class RtfOutput;
struct NumberedList;

// The text a reader without list support shows for an item: the number with
// its prefix and suffix, or the bullet.
QString RtfItemText(const NumberedList& list, int number);

// {\*\listtable ...}{\*\listoverridetable ...}; nothing for a document without lists.
void WriteListTable(RtfOutput& out, const ListNumbering& lists);

} // namespace qm::engine
