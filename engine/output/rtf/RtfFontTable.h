#pragma once
// The font table of an RTF document: {\fonttbl ...}, each face with its family
// class and its alternative.

namespace qm::engine {

class FontTable;
class RtfOutput;

void WriteFontTable(RtfOutput& out, const FontTable& fonts);

} // namespace qm::engine
