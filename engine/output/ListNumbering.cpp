/*
 * Numbers list items as a writer's walk meets them and spells item numbers in a list's style.
 * ListNumbering::next registers each QTextList on its first item, copying its style, level,
 * prefix, suffix and start into lists(), and from then on counts that list's items. Writers read
 * lists() after the walk for their own list tables. The free functions turn a style and a number
 * into a bullet character or text.
 */
#include "ListNumbering.h"

#include "engine/document/EngineDocument.h"

#include <QTextList>

#include <utility>

namespace qm::engine {

ListItem ListNumbering::next(const QTextList* list)
{
    const QTextListFormat format = list->format();
    // Qt's indent 1 is level 0; an indent of 0 or less lands on level 0, and one above 9 lands on
    // level 8, so indent 12 gives 8.
    const int level = qBound(0, format.indent() - 1, Levels - 1);
    // -1 marks a list not yet seen, whose settings are then read from the format it has at this
    // first item.
    int index = m_index.value(list, -1);
    if (index < 0) {
        NumberedList entry;
        entry.style = format.style();
        entry.level = level;
        entry.prefix = format.numberPrefix().left(20);
        entry.suffix = (format.hasProperty(QTextFormat::ListNumberSuffix) ? format.numberSuffix()
                                                                          : QStringLiteral("."))
                           .left(20);
        if (format.hasProperty(ListStartProperty))
            entry.start = qBound(0, format.intProperty(ListStartProperty), 32767);
        index = int(m_lists.size());
        m_lists.append(entry);
        m_items.append(0);
        m_index.insert(list, index);
    }
    ListItem item;
    item.list = index;
    item.level = level;
    item.indent = levelIndent(level);
    // The count is post-incremented, so the first item gets start itself: start 3 gives 3, 4, 5.
    item.number = m_lists[index].start + m_items[index]++;
    return item;
}

bool IsBulletStyle(QTextListFormat::Style style)
{
    return style == QTextListFormat::ListDisc || style == QTextListFormat::ListCircle ||
           style == QTextListFormat::ListSquare || style == QTextListFormat::ListStyleUndefined;
}

char16_t BulletOf(QTextListFormat::Style style)
{
    switch (style) {
    case QTextListFormat::ListCircle: return 0x25E6; // white bullet
    case QTextListFormat::ListSquare: return 0x25AA; // small black square
    default: return 0x2022;                          // bullet
    }
}

QString ItemNumberText(QTextListFormat::Style style, int number)
{
    switch (style) {
    case QTextListFormat::ListLowerAlpha:
    case QTextListFormat::ListUpperAlpha: {
        if (number < 1)
            return QString::number(number);
        QString letters;
        // Bijective base 26: 28 gives b, then n = 27 / 26 = 1 gives a, so "ab"; 26 gives "z".
        for (int n = number; n > 0; n = (n - 1) / 26)
            letters.prepend(QChar(u'a' + (n - 1) % 26));
        return style == QTextListFormat::ListUpperAlpha ? letters.toUpper() : letters;
    }
    case QTextListFormat::ListLowerRoman:
    case QTextListFormat::ListUpperRoman: {
        // Zero, negatives and numbers past 3999 fall back to digits.
        if (number < 1 || number > 3999)
            return QString::number(number);
        static const std::pair<int, const char*> numerals[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"},
                                                              {100, "c"},   {90, "xc"},  {50, "l"},  {40, "xl"},
                                                              {10, "x"},    {9, "ix"},   {5, "v"},   {4, "iv"},
                                                              {1, "i"}};
        QString roman;
        for (auto [value, text] : numerals)
            for (; number >= value; number -= value)
                roman += QLatin1String(text);
        return style == QTextListFormat::ListUpperRoman ? roman.toUpper() : roman;
    }
    default:
        return QString::number(number);
    }
}

} // namespace qm::engine
