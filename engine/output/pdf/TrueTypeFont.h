#pragma once
// A TrueType font face as a PDF embeds it: its tables read once per thread
// (every document of a worker that uses the face shares them), and a subset
// for each document that holds only the glyphs it draws, numbered in the order
// the document first draws them, without hinting (a PDF is drawn at any size).

#include <QByteArray>
#include <QHash>
#include <QRawFont>
#include <QString>

#include <memory>
#include <vector>

namespace qm::engine::pdf {

class TrueTypeFont {
public:
    // The face of a raw font, read on first use and kept for the process;
    // null when the font has no TrueType outlines (its glyphs are then drawn
    // as paths).
    static std::shared_ptr<const TrueTypeFont> of(const QRawFont& font);

    int unitsPerEm() const { return unitsPerEm_; }
    int glyphCount() const { return glyphCount_; }
    // Advance width of a glyph in font units.
    int advance(quint32 glyph) const;
    // The PostScript name without its subset tag.
    const QByteArray& postScriptName() const { return postScriptName_; }
    // In font units.
    int ascent() const { return ascent_; }
    int descent() const { return descent_; }
    int capHeight() const { return capHeight_; }
    double italicAngle() const { return italicAngle_; }
    const int* boundingBox() const { return box_; }
    bool fixedPitch() const { return fixedPitch_; }
    const QRawFont& rawFont() const { return raw_; }

    // The text a glyph stands for, from the font's character map (the lowest
    // code point that maps to it); empty when none does.
    QString textOf(quint32 glyph) const;

    // A font file of the glyphs `glyphs` names: its glyph n is the font's
    // glyph glyphs[n] (glyphs[0] is 0, the glyph of missing characters). The
    // components of composite glyphs are added at the end, and the composites
    // refer to them by their new numbers.
    QByteArray subset(std::vector<quint32>& glyphs) const;

private:
    TrueTypeFont() = default;
    bool read(const QRawFont& font);
    void readCharacterMap() const;
    QByteArray glyphData(quint32 glyph) const;

    QRawFont raw_;
    QByteArray head_, hhea_, maxp_, hmtx_, loca_, glyf_;
    std::vector<quint32> offsets_; // of each glyph in glyf, glyphCount + 1 of them
    std::vector<quint16> advances_;
    int unitsPerEm_ = 1000;
    int glyphCount_ = 0;
    int metricsCount_ = 0; // numberOfHMetrics
    int ascent_ = 0, descent_ = 0, capHeight_ = 0;
    double italicAngle_ = 0;
    int box_[4] = {0, 0, 0, 0};
    bool fixedPitch_ = false;
    QByteArray postScriptName_;
    mutable bool characterMapRead_ = false;
    mutable QHash<quint32, char32_t> textOfGlyph_;
};

} // namespace qm::engine::pdf
