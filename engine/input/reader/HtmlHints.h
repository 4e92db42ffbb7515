#pragma once
// Rewrites what Qt's HTML importer would drop or misread into forms it keeps,
// before a message's HTML is imported:
// - reply quotes (a blockquote of type "cite", a blockquote or div with a
//   visible left border) are indented half an inch a level, and every paragraph
//   they hold is marked with its quote level (through the block's user state,
//   which the builder turns into the quote-level property afterwards); tables
//   inside a quote start again at level 0, their cells get no bar;
// - CSS width and height of images, tables and cells become the attributes Qt
//   reads (a percentage of an image is taken of the page's text width);
// - the marker of a "list-style" shorthand is given as "list-style-type", and
//   the start number of an ordered list goes along in its number prefix.

#include <QString>

namespace qm::engine::reader {

QString addHtmlHints(const QString& html, double textWidthPixels);

// The user state that marks a paragraph of quote level `level` (1 and up), and
// the level a user state marks (0 for none).
int quoteLevelState(int level);
int quoteLevelOfState(int state);

// The start number a list's number prefix carries (1 when none), taken off the prefix.
int listStartOfPrefix(QString& prefix);

} // namespace qm::engine::reader
