#pragma once
// Tables as WordprocessingML spells them: the table's properties and its grid
// from the walk's layout, each row's and each cell's properties (spans,
// borders, shading, padding). The body writes what goes into the cells.

namespace qm::engine {

class DocxXml;
struct Table;
struct TableSlot;

// <w:tbl> with its properties and grid, left open.
void StartDocxTable(DocxXml& x, const Table& table);
// <w:tr>, a header row's properties, left open.
void StartDocxRow(DocxXml& x, const Table& table, int row);
// <w:tc> with its properties, left open.
void StartDocxCell(DocxXml& x, const Table& table, const TableSlot& slot);

} // namespace qm::engine
