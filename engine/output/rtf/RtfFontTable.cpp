/*
 * Writes the RTF font table, one group per face numbered by its index, with a family class guessed
 * from the name and an optional \falt alternative.
 */
#include "RtfFontTable.h"

#include "RtfOutput.h"
#include "engine/output/FontTable.h"

namespace qm::engine {

namespace {

const char* familyClass(const QString& name)
{
    // Monospace names are checked first, so "Noto Sans Mono" gives fmodern; a serif name that also
    // contains "sans" falls through to fswiss, as does any name matching nothing.
    const QString n = name.toLower();
    static const char* const Roman[] = {"times", "georgia", "garamond", "cambria", "book", "palatino", "serif"};
    static const char* const Modern[] = {"courier", "consolas", "mono", "lucida console", "fixed"};
    for (const char* m : Modern)
        if (n.contains(QLatin1String(m)))
            return "fmodern";
    for (const char* r : Roman)
        if (n.contains(QLatin1String(r)) && !n.contains(QLatin1String("sans")))
            return "froman";
    return "fswiss";
}

} // namespace

void WriteFontTable(RtfOutput& out, const FontTable& fonts)
{
    out.open();
    out.word("fonttbl");
    for (int i = 0; i < fonts.count(); ++i) {
        out.open();
        // The group number is the face's index, so \fN in the body names table entry N.
        out.word("f", i);
        out.word(familyClass(fonts.name(i)));
        out.word("fcharset", 0);
        out.text(fonts.name(i));
        if (!fonts.alternative(i).isEmpty()) {
            out.open();
            out.word("*");
            out.word("falt");
            out.text(fonts.alternative(i));
            out.close();
        }
        out.raw(";");
        out.close();
    }
    out.close();
    out.newline();
}

} // namespace qm::engine
