#pragma once
// Bounds how deeply HTML elements nest before the text goes to Qt's importer.
// Qt lays out nested tables, lists and blocks recursively, so a message with
// thousands of nested tables, lists, blockquotes or divs would exhaust the stack
// or take ages; past the limits the extra levels are flattened: their tags are
// left out and their content stays, table cells become spaces and rows line breaks.
// The total number of tags is bounded as well. <link> tags are closed, as Qt
// would otherwise hide everything after one in the body.

#include <QString>

namespace qm::engine::reader {

struct NestingLimits {
    int containers = 32; // open block and inline containers (div, blockquote, lists, font, span ...)
    int tables = 6;      // nested tables (each level multiplies Qt's table layout work)
    // Tags handed to Qt in all: its importer keeps a few hundred bytes per element,
    // so a page of millions of tags would exhaust memory. Past this budget tags are
    // left out and their text stays.
    qsizetype tags = 200000;
};

// What the bounds took away, so the document can say so.
struct NestingReport {
    bool levelsFlattened = false; // containers or tables past their limits
    bool tagsDropped = false;     // tags past the budget
};

QString boundHtmlNesting(const QString& html, const NestingLimits& limits = {}, NestingReport* report = nullptr);

} // namespace qm::engine::reader
