#pragma once
// The fonts a document uses, numbered in order of first use; font 0 is the
// document's default font.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace qm::engine {

class RtfOutput;

class RtfFontTable {
public:
    explicit RtfFontTable(const QStringList& defaultFamilies);

    // The number of the font for a CSS-like family list: the first family a word
    // processor will have (generic and system names stand for common faces), the
    // next usable one as its alternative; 0 for the default font or an empty list.
    int indexOf(const QStringList& families);

    // {\fonttbl ...}
    void write(RtfOutput& out) const;

private:
    struct Font {
        QString name;
        QString alternative;
    };
    QList<Font> m_fonts;
    QHash<QString, int> m_index;
};

} // namespace qm::engine
