#pragma once
// The lists of a document as the walk meets them: each QTextList numbers on
// its own, on the one level (of nine) it sits at, its items counted in reading
// order. Writers with a list part of their own (RTF's list table, DOCX's
// numbering) write it from here once the walk is done.

#include <QHash>
#include <QList>
#include <QString>
#include <QTextListFormat>

class QTextList;

namespace qm::engine {

struct NumberedList {
    QTextListFormat::Style style = QTextListFormat::ListDisc;
    int level = 0;  // 0 to 8
    QString prefix; // before the number, the first 20 characters as the list gives them
    QString suffix; // after it: "." unless the list says otherwise
    int start = 1;  // the number of its first item
};

// Where a list item goes and what it counts.
struct ListItem {
    int list = 0;   // in ListNumbering::lists()
    int level = 0;
    int indent = 0; // of its text from the margin, twips
    int number = 0; // the item's number as its list counts
};

class ListNumbering {
public:
    static constexpr int Levels = 9;
    static constexpr int HangingIndent = 360; // twips between an item's number and its text

    explicit ListNumbering(int indentStepTwips) : m_indentStep(indentStepTwips) {}

    // The next item of a list, registering the list on first use.
    ListItem next(const QTextList* list);

    const QList<NumberedList>& lists() const { return m_lists; }
    // Where the text of a level begins, twips from the margin.
    int levelIndent(int level) const { return m_indentStep * (level + 1); }

private:
    QList<NumberedList> m_lists;
    QList<int> m_items; // items counted so far, for each list
    QHash<const QTextList*, int> m_index;
    int m_indentStep;
};

// Disc, circle and square lists, and lists of no known style, show a bullet.
bool IsBulletStyle(QTextListFormat::Style style);
char16_t BulletOf(QTextListFormat::Style style);

// A list item's number as its list style writes it: 4, d, D, iv, IV.
QString ItemNumberText(QTextListFormat::Style style, int number);

} // namespace qm::engine
