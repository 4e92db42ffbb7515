#include "RtfListTable.h"

#include "RtfOutput.h"

#include "engine/document/EngineDocument.h"

#include <QTextList>

namespace qm::engine {

namespace {

constexpr int HangingIndent = 360;
constexpr int FirstListId = 1000;

bool isBullet(QTextListFormat::Style style)
{
    return style == QTextListFormat::ListDisc || style == QTextListFormat::ListCircle
        || style == QTextListFormat::ListSquare || style == QTextListFormat::ListStyleUndefined;
}

char16_t bulletOf(QTextListFormat::Style style)
{
    switch (style) {
    case QTextListFormat::ListCircle: return 0x25E6; // white bullet
    case QTextListFormat::ListSquare: return 0x25AA; // small black square
    default: return 0x2022;                          // bullet
    }
}

// \levelnfc: the numbering style of a level.
int numberFormat(QTextListFormat::Style style)
{
    switch (style) {
    case QTextListFormat::ListDecimal: return 0;
    case QTextListFormat::ListUpperRoman: return 1;
    case QTextListFormat::ListLowerRoman: return 2;
    case QTextListFormat::ListUpperAlpha: return 3;
    case QTextListFormat::ListLowerAlpha: return 4;
    default: return 23; // bullet
    }
}

QString letters(int number, char first)
{
    QString text;
    for (int n = number; n > 0; n = (n - 1) / 26)
        text.prepend(QLatin1Char(char(first + (n - 1) % 26)));
    return text;
}

QString roman(int number, bool upper)
{
    if (number <= 0 || number >= 4000)
        return QString::number(number);
    static const struct { int value; const char* text; } Parts[] = {
        {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"},
        {50, "l"},   {40, "xl"},  {10, "x"},  {9, "ix"},   {5, "v"},   {4, "iv"}, {1, "i"}};
    QString text;
    for (const auto& part : Parts) {
        for (; number >= part.value; number -= part.value)
            text += QLatin1String(part.text);
    }
    return upper ? text.toUpper() : text;
}

QString formatNumber(int number, QTextListFormat::Style style)
{
    switch (style) {
    case QTextListFormat::ListLowerAlpha: return letters(number, 'a');
    case QTextListFormat::ListUpperAlpha: return letters(number, 'A');
    case QTextListFormat::ListLowerRoman: return roman(number, false);
    case QTextListFormat::ListUpperRoman: return roman(number, true);
    default: return QString::number(number);
    }
}

QString cleanAffix(const QString& text)
{
    QString result = text.left(20);
    result.remove(QLatin1Char(';')); // ends the level text
    return result;
}

void writeLevel(RtfOutput& out, int level, QTextListFormat::Style style, const QString& prefix,
                const QString& suffix, int indentStep, int start = 1)
{
    const int indent = indentStep * (level + 1);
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
    if (isBullet(style)) {
        out.raw("\\'01");
        const char16_t bullet = bulletOf(style);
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
    out.word("fi", -HangingIndent);
    out.word("li", indent);
    out.word("jclisttab");
    out.word("tx", indent);
    out.close();
}

} // namespace

RtfListTable::Placement RtfListTable::place(const QTextList* list)
{
    const QTextListFormat format = list->format();
    const int level = qBound(0, format.indent() - 1, 8);
    int index = m_index.value(list, -1);
    if (index < 0) {
        List entry;
        entry.style = format.style();
        entry.level = level;
        entry.prefix = cleanAffix(format.numberPrefix());
        entry.suffix = cleanAffix(format.hasProperty(QTextFormat::ListNumberSuffix)
                                      ? format.numberSuffix()
                                      : QStringLiteral("."));
        if (format.hasProperty(ListStartProperty))
            entry.start = qBound(0, format.intProperty(ListStartProperty), 32767);
        index = int(m_lists.size());
        m_lists.append(entry);
        m_index.insert(list, index);
    }
    Placement placement;
    placement.override = index + 1;
    placement.level = level;
    placement.indent = m_indentStep * (level + 1);
    placement.hanging = -HangingIndent;
    return placement;
}

QString RtfListTable::nextItemText(const QTextList* list)
{
    const int index = m_index.value(list, -1);
    if (index < 0)
        return {};
    List& entry = m_lists[index];
    const int number = entry.start + entry.items++;
    if (isBullet(entry.style))
        return QString(QChar(bulletOf(entry.style)));
    return entry.prefix + formatNumber(number, entry.style) + entry.suffix;
}

void RtfListTable::write(RtfOutput& out) const
{
    if (m_lists.isEmpty())
        return;
    out.open();
    out.word("*");
    out.word("listtable");
    for (int i = 0; i < m_lists.size(); ++i) {
        const List& list = m_lists[i];
        out.newline();
        out.open();
        out.word("list");
        out.word("listtemplateid", FirstListId + i);
        for (int level = 0; level < 9; ++level) {
            if (level == list.level)
                writeLevel(out, level, list.style, list.prefix, list.suffix, m_indentStep, list.start);
            else
                writeLevel(out, level, QTextListFormat::ListDecimal, {}, QStringLiteral("."),
                           m_indentStep);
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
    for (int i = 0; i < m_lists.size(); ++i) {
        out.open();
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
