#pragma once
// The parts that style the document: word/styles.xml (the default font and
// size and the paragraph defaults), word/fontTable.xml (every font the text
// uses, with its alternative) and word/settings.xml.

#include <QByteArray>

namespace qm::engine {

class FontTable;

QByteArray DocxStylesXml(const FontTable& fonts, int defaultHalfPoints);
QByteArray DocxFontTableXml(const FontTable& fonts);
QByteArray DocxSettingsXml();

} // namespace qm::engine
