/*
 * Writes the RTF list table and override table from the walk's ListNumbering, and gives an item's
 * fallback text. List i gets list and template id 1000 + i and override \ls i+1, the number the
 * body's paragraphs name. Levels are written as RTF expects them: a length byte, the text, and
 * placeholder bytes standing for level numbers.
 */
#include "RtfListTable.h"

#include "RtfOutput.h"
#include "engine/output/ListNumbering.h"

namespace qm::engine {

namespace {

// List ids and template ids count up from here, one per list.
constexpr int FirstListId = 1000;

// \levelnfc: the numbering style of a level.
int numberFormat(QTextListFormat::Style style)
{
    // The codes are 0 decimal, 1 upper roman, 2 lower roman, 3 upper letter and 4 lower letter;
    // every other style, bullets included, gets 23.
    switch (style) {
    case QTextListFormat::ListDecimal: return 0;
    case QTextListFormat::ListUpperRoman: return 1;
    case QTextListFormat::ListLowerRoman: return 2;
    case QTextListFormat::ListUpperAlpha: return 3;
    case QTextListFormat::ListLowerAlpha: return 4;
    default: return 23; // bullet
    }
}

// A prefix or suffix as a level text holds it: ";" ends the level text.
QString cleanAffix(const QString& text)
{
    // Semicolons are dropped rather than escaped, so a suffix of ";)" becomes ")".
    QString result = text;
    result.remove(QLatin1Char(';'));
    return result;
}

// Writes one \listlevel group: left-justified, followed by a tab, counting from start, with a
// hanging indent of ListNumbering::HangingIndent and its text and tab stop at indent.
void writeLevel(RtfOutput& out, int level, QTextListFormat::Style style, const QString& prefix,
                const QString& suffix, int indent, int start = 1)
{
    out.open();
    out.word("listlevel");
    out.word("levelnfc", numberFormat(style));
    out.word("levelnfcn", numberFormat(style));
    out.word("leveljc", 0);
    out.word("leveljcn", 0);
    out.word("levelfollow", 0);
    out.word("levelstartat", start);
    out.word("levelspace", 0);
    out.word("levelindent", 0);
    out.open();
    out.word("leveltext");
    // A bullet level's text has length 1, the bullet itself, and holds no number placeholder, so
    // \levelnumbers is empty.
    if (IsBulletStyle(style)) {
        out.raw("\\'01");
        const char16_t bullet = BulletOf(style);
        out.text(QStringView(&bullet, 1));
        out.raw(";");
        out.close();
        out.open();
        out.word("levelnumbers");
        out.raw(";");
        out.close();
    } else {
        // Length, then the text with the level's number as placeholder \'0L.
        const qsizetype length = prefix.size() + 1 + suffix.size();
        // For example, prefix "(" and suffix ")" at level 2 give \'03(\'02) and a \levelnumbers of
        // \'02, the 1-based position of the placeholder.
        char head[12];
        qsnprintf(head, sizeof head, "\\'%02x", int(length));
        out.raw(head);
        out.text(prefix);
        qsnprintf(head, sizeof head, "\\'%02x", level);
        out.raw(head);
        out.text(suffix);
        out.raw(";");
        out.close();
        out.open();
        out.word("levelnumbers");
        qsnprintf(head, sizeof head, "\\'%02x", int(prefix.size() + 1));
        out.raw(head);
        out.raw(";");
        out.close();
    }
    // The negative first-line indent pulls the number left of the text, and the list tab at indent
    // lines the text up after it.
    out.word("fi", -ListNumbering::HangingIndent);
    out.word("li", indent);
    out.word("jclisttab");
    out.word("tx", indent);
    out.close();
}

} // namespace

QString RtfItemText(const NumberedList& list, int number)
{
    if (IsBulletStyle(list.style))
        return QString(QChar(BulletOf(list.style)));
    // Uses the same semicolon-free affixes as the level text, so the fallback matches what a
    // list-aware reader shows.
    return cleanAffix(list.prefix) + ItemNumberText(list.style, number) + cleanAffix(list.suffix);
}

void WriteListTable(RtfOutput& out, const ListNumbering& lists)
{
    if (lists.lists().isEmpty())
        return;
    out.open();
    out.word("*");
    out.word("listtable");
    for (int i = 0; i < lists.lists().size(); ++i) {
        const NumberedList& list = lists.lists()[i];
        out.newline();
        out.open();
        out.word("list");
        out.word("listtemplateid", FirstListId + i);
        for (int level = 0; level < ListNumbering::Levels; ++level) {
            // Levels other than the list's own are filler: decimal with a "." suffix and no
            // prefix, each at its own indent, counting from 1.
            if (level == list.level)
                writeLevel(out, level, list.style, cleanAffix(list.prefix), cleanAffix(list.suffix),
                           lists.levelIndent(level), list.start);
            else
                writeLevel(out, level, QTextListFormat::ListDecimal, {}, QStringLiteral("."),
                           lists.levelIndent(level));
        }
        out.open();
        out.word("listname");
        out.raw(";");
        out.close();
        out.word("listid", FirstListId + i);
        out.close();
    }
    out.close();
    out.newline();
    out.open();
    out.word("*");
    out.word("listoverridetable");
    for (int i = 0; i < lists.lists().size(); ++i) {
        out.open();
        // Each override points back to its list by id and changes nothing (\listoverridecount0);
        // its \ls number is the one paragraphs name.
        out.word("listoverride");
        out.word("listid", FirstListId + i);
        out.word("listoverridecount", 0);
        out.word("ls", i + 1);
        out.close();
    }
    out.close();
    out.newline();
}

} // namespace qm::engine
