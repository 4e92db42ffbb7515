#pragma once
// The fonts a document uses, numbered in order of first use; font 0 is the
// document's default font. Each writer lists them its own way.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace qm::engine {

class FontTable {
public:
    explicit FontTable(const QStringList& defaultFamilies);

    // The number of the font for a CSS-like family list: the first family a word
    // processor will have (generic and system names stand for common faces), the
    // next usable one as its alternative; 0 for the default font or an empty list.
    int indexOf(const QStringList& families);

    // The fonts so far, in their order: each face's name and its alternative
    // (empty when it has none).
    int count() const { return int(m_fonts.size()); }
    const QString& name(int index) const { return m_fonts[index].name; }
    const QString& alternative(int index) const { return m_fonts[index].alternative; }

private:
    struct Font {
        QString name;
        QString alternative;
    };
    QList<Font> m_fonts;
    QHash<QString, int> m_index;
};

} // namespace qm::engine
