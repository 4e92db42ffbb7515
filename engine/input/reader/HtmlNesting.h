#pragma once
// Bounds how deeply HTML elements nest before the text goes to Qt's importer.
// Qt lays out nested tables, lists and blocks recursively, so a message with
// thousands of nested tables, lists, blockquotes or divs would exhaust the stack
// or take ages; past the limits the extra levels are flattened: their tags are
// left out and their content stays, table cells become spaces and rows line breaks.
// The total number of tags is bounded as well: the HTML ends where the budget
// runs out, and the caller shows the rest as text (HtmlText.h). <link> tags are
// closed, as Qt would otherwise hide everything after one in the body. Words
// longer than a line get their break opportunities on the way (LongWords.h).

#include <QString>

namespace qm::engine::reader {

struct NestingLimits {
    int containers = 32; // open block and inline containers (div, blockquote, lists, font, span ...)
    int tables = 6;      // nested tables (each level multiplies Qt's table layout work)
    // Tags handed to Qt in all: its importer keeps a few hundred bytes per element,
    // so a page of millions of tags would exhaust memory. Past this budget the
    // HTML ends; what follows is shown as text, its paragraphs kept.
    qsizetype tags = 200000;
    // A table cell spans at most this many columns and rows: Qt's importer and
    // layout allocate the whole grid, so a few cells spanning a thousand
    // columns and rows each would take gigabytes.
    qsizetype span = 64;
    // The places of a table's grid (its rows times its widest row) grow with
    // its cells: a few thousand, and this many for each cell. Past that the
    // rest of the table is flattened, so the grid stays in proportion to the
    // message whatever its spans and rows of uneven length.
    qsizetype tableGrid = 4096;
    qsizetype gridPerCell = 16;
    // Columns of a table: writers take time in the square of a table's columns.
    qsizetype tableColumns = 1000;
};

// What the bounds took away, so the document can say so.
struct NestingReport {
    bool levelsFlattened = false; // containers or tables past their limits
    bool spansClamped = false;    // cells spanning more columns or rows than a table can hold
    bool tagsDropped = false;     // tags past the budget
    qsizetype restAt = -1;        // where in the given HTML formatting stops; -1 when it never does
};

QString boundHtmlNesting(const QString& html, const NestingLimits& limits = {}, NestingReport* report = nullptr);

} // namespace qm::engine::reader
