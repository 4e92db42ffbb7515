/*
 * Turns an ItemBlock into a small piece of HTML: a paragraph for the heading, then a table with
 * one row per label and value. Each piece of text goes through escaped, which unifies line breaks,
 * cuts overlong text, drops leftOut characters and escapes markup. NameAndAddress separately
 * builds the "name [address]" form used in rows.
 */
#include "ItemBlock.h"

namespace qm::engine::calendar {

namespace {

// Past this a value is cut: a block is a summary, and a hostile value must not
// make it pages long.
constexpr qsizetype MaxValueLength = 4000;

bool leftOut(char32_t c)
{
    // Newline and tab are kept because escaped turns them into a line break and a space; every
    // other character below 0x20, DEL, the C1 range and the direction marks are dropped.
    if (c == '\n' || c == '\t')
        return false;
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) // control characters
           || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) // embeddings, overrides, isolates
           || c == 0x200E || c == 0x200F || c == 0x061C || c == 0xFEFF;
}

QString escaped(QString text)
{
    // CR LF is replaced first and lone CR second, so "a\r\nb" yields one line break, not two.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
    bool cut = false;
    if (text.size() > MaxValueLength) {
        qsizetype at = MaxValueLength;
        // If the cut point is the second half of a surrogate pair, the cut moves back one place so
        // the first half does not stay behind alone.
        if (text.at(at).isLowSurrogate())
            --at;
        text.truncate(at);
        cut = true;
    }
    QString out;
    out.reserve(text.size() + 16);
    // Trimming after the cut drops line breaks at either end, so no value starts or ends with a
    // break; working on UCS-4 lets leftOut see whole code points.
    const QList<uint> codes = text.trimmed().toUcs4();
    for (const char32_t c : codes) {
        if (leftOut(c))
            continue;
        switch (c) {
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '&': out += QLatin1String("&amp;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '\n': out += QLatin1String("<br>"); break;
        case '\t': out += u' '; break;
        default: out += QString::fromUcs4(&c, 1);
        }
    }
    // The note is added after escaping, so its brackets and ellipsis are never escaped.
    if (cut)
        out += QLatin1String(" [\u2026 cut short]");
    return out;
}

} // namespace

QString ItemBlockHtml(const ItemBlock& block)
{
    QString html = QStringLiteral("<p>") + escaped(block.heading) + QStringLiteral("</p>\n");
    if (!block.rows.isEmpty()) {
        html += QStringLiteral("<table cellspacing=\"0\" cellpadding=\"1\">\n");
        // The non-breaking space keeps the label apart from its value in the table.
        for (const auto& [label, value] : block.rows)
            html += QStringLiteral("<tr><td valign=\"top\">") + escaped(label) + QStringLiteral("&nbsp;</td><td>") +
                    escaped(value) + QStringLiteral("</td></tr>\n");
        html += QStringLiteral("</table>\n");
    }
    // A trailing break separates this block from whatever follows it.
    return html + QStringLiteral("<br>\n");
}

QString NameAndAddress(const QString& name, const QString& address)
{
    const QString n = name.simplified();
    const QString a = address.simplified();
    // A name equal to the address, ignoring case, is shown once; with both empty the result is an
    // empty string.
    if (a.isEmpty() || n.compare(a, Qt::CaseInsensitive) == 0)
        return n.isEmpty() ? a : n;
    if (n.isEmpty())
        return a;
    return n + QStringLiteral(" [") + a + u']';
}

} // namespace qm::engine::calendar
