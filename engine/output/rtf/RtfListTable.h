#pragma once
// The lists of a document: each QTextList becomes one RTF list (nine levels,
// its own style on the level it sits at) and one override that paragraphs
// name with \ls, so each list numbers on its own.

#include <QHash>
#include <QList>
#include <QString>
#include <QTextListFormat>

class QTextList;

namespace qm::engine {

class RtfOutput;

class RtfListTable {
public:
    explicit RtfListTable(int indentStepTwips) : m_indentStep(indentStepTwips) {}

    struct Placement {
        int override = 0; // \lsN
        int level = 0;    // \ilvlN
        int indent = 0;   // left indent of the text, twips
        int hanging = 0;  // \fi (negative)
    };

    // Where a list item goes, registering its list on first use.
    Placement place(const QTextList* list);

    // The text a reader without list support shows for the next item of a
    // placed list: the number with its prefix and suffix, or the bullet. Items
    // are counted here, in document order.
    QString nextItemText(const QTextList* list);

    bool isEmpty() const { return m_lists.isEmpty(); }

    // {\*\listtable ...}{\*\listoverridetable ...}
    void write(RtfOutput& out) const;

private:
    struct List {
        QTextListFormat::Style style;
        int level;
        QString prefix;
        QString suffix;
        int start = 1;
        int items = 0;
    };
    QList<List> m_lists;
    QHash<const QTextList*, int> m_index;
    int m_indentStep;
};

} // namespace qm::engine
