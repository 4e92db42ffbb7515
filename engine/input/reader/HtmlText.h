#pragma once
// HTML as plain text, for the part of a page past the tag budget
// (HtmlNesting.h): the text without its tags, a line break for every paragraph,
// line break, list item or table row, white space collapsed as a browser
// collapses it, character references read. Scripts, styles, titles and
// comments give nothing.

#include <QString>
#include <QStringView>

namespace qm::engine::reader {

QString htmlAsText(QStringView html);

} // namespace qm::engine::reader
