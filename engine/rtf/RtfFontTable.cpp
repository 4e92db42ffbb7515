/*
 * Collects the fonts a document uses into an RTF font table. Each entry is a primary family plus
 * an optional alternative, both cleaned so the table can hold them. indexOf reuses an entry with
 * the same pair or appends a new one, and returns its position, which write emits as \fN. The
 * default families are indexed first, so they are entry 0. write lists every entry in index order,
 * with a family class guessed from the name.
 */
#include "RtfFontTable.h"

#include "RtfOutput.h"

namespace qm::engine {

namespace {

// A family name as a font table can hold it: no quotes, no ";" (it ends an
// entry), generic CSS names replaced by common fonts.
QString cleanName(QString name)
{
    // ";" is removed everywhere, then one pair of surrounding quotes. For example, " 'Segoe UI' "
    // becomes Segoe UI.
    name.remove(QLatin1Char(';'));
    name = name.trimmed();
    if (name.size() >= 2 && (name.front() == QLatin1Char('"') || name.front() == QLatin1Char('\'')))
        name = name.mid(1, name.size() - 2).trimmed();
    const QString lower = name.toLower();
    if (lower == QLatin1String("sans-serif") || lower == QLatin1String("sans serif")
        || lower == QLatin1String("sans"))
        return QStringLiteral("Arial");
    if (lower == QLatin1String("serif"))
        return QStringLiteral("Times New Roman");
    if (lower == QLatin1String("monospace") || lower == QLatin1String("courier"))
        return QStringLiteral("Courier New");
    if (lower == QLatin1String("cursive"))
        return QStringLiteral("Comic Sans MS");
    // Any other name is kept as it is, cut to 100 characters.
    return name.left(100);
}

const char* familyClass(const QString& name)
{
    const QString n = name.toLower();
    static const char* const Roman[] = {"times", "georgia", "garamond", "cambria", "book", "palatino", "serif"};
    static const char* const Modern[] = {"courier", "consolas", "mono", "lucida console", "fixed"};
    // Modern names are checked before Roman ones, so "Book Mono" gives fmodern. A Roman match also
    // requires that the name contain no "sans", so "Times Sans" falls through to fswiss.
    for (const char* m : Modern)
        if (n.contains(QLatin1String(m)))
            return "fmodern";
    for (const char* r : Roman)
        if (n.contains(QLatin1String(r)) && !n.contains(QLatin1String("sans")))
            return "froman";
    return "fswiss";
}

} // namespace

RtfFontTable::RtfFontTable(const QStringList& defaultFamilies)
{
    // If no default family survives cleaning, Arial becomes entry 0 under the same key form that
    // indexOf builds: the name, a newline, and an empty alternative.
    indexOf(defaultFamilies);
    if (m_fonts.isEmpty()) {
        m_fonts.append(Font{QStringLiteral("Arial"), {}});
        m_index.insert(QStringLiteral("Arial\n"), 0);
    }
}

int RtfFontTable::indexOf(const QStringList& families)
{
    Font font;
    // The first non-empty cleaned name becomes the font, and the first different name after it
    // becomes its alternative; later families are ignored. For example, {"Calibri", "sans-serif",
    // "serif"} gives Calibri with Arial as its alternative.
    for (const QString& family : families) {
        const QString name = cleanName(family);
        if (name.isEmpty())
            continue;
        if (font.name.isEmpty())
            font.name = name;
        else if (name != font.name) {
            font.alternative = name;
            break;
        }
    }
    // A list with no usable family maps to font 0.
    if (font.name.isEmpty())
        return 0;
    // The key combines name and alternative, so the same name with a different alternative gets
    // its own entry.
    const QString key = font.name + QLatin1Char('\n') + font.alternative;
    const auto found = m_index.constFind(key);
    if (found != m_index.constEnd())
        return *found;
    const int index = int(m_fonts.size());
    m_fonts.append(font);
    m_index.insert(key, index);
    return index;
}

void RtfFontTable::write(RtfOutput& out) const
{
    out.open();
    out.word("fonttbl");
    for (int i = 0; i < m_fonts.size(); ++i) {
        const Font& font = m_fonts[i];
        out.open();
        out.word("f", i);
        out.word(familyClass(font.name));
        // Every entry declares charset 0.
        out.word("fcharset", 0);
        out.text(font.name);
        if (!font.alternative.isEmpty()) {
            out.open();
            // The \* marks the group as skippable by readers that do not know \falt.
            out.word("*");
            out.word("falt");
            out.text(font.alternative);
            out.close();
        }
        out.raw(";");
        out.close();
    }
    out.close();
    out.newline();
}

} // namespace qm::engine
