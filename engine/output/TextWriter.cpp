// The document's text: UTF-8, list items with their bullet or number, a table
// row a line with its cells separated by tabs.
#include "TextWriter.h"

#include "DocumentWalk.h"
#include "ListNumbering.h"

#include <QIODevice>
#include <QTextBlock>
#include <QTextFormat>
#include <QTextList>

#include <algorithm>
#include <limits>
#include <vector>

namespace qm::engine {

// What goes before a list item's text: a bullet, or its number as the list
// counts, indented by its level.
QString ListMarker(const QTextBlock& block)
{
    const QTextList* list = block.textList();
    if (!list)
        return {};
    const QTextListFormat format = list->format();
    QString marker;
    switch (format.style()) {
    case QTextListFormat::ListDisc:
        marker = QStringLiteral("\u2022");
        break;
    case QTextListFormat::ListCircle:
        marker = QStringLiteral("\u25e6");
        break;
    case QTextListFormat::ListSquare:
        marker = QStringLiteral("\u25aa");
        break;
    default:
        // A list that starts elsewhere than at 1 (<ol start="4">) counts from there.
        marker = format.hasProperty(ListStartProperty)
                     ? format.numberPrefix() + ItemNumberText(format.style(),
                                                              format.intProperty(ListStartProperty) + list->itemNumber(block)) +
                           (format.numberSuffix().isNull() ? QStringLiteral(".") : format.numberSuffix())
                     : list->itemText(block);
        break;
    }
    return QString(2 * (qMax(1, format.indent()) - 1), u' ') + marker + u' ';
}

namespace {

bool isBlank(const QString& line) { return line.trimmed().isEmpty(); }

// The text of the walk as lines. A paragraph is a line (or several, where it
// breaks its lines): pictures give their alternative text, non-breaking
// spaces become spaces. A table row of data is one line, its cells separated
// by tabs. A row that only lays out its content (one cell, or a cell that
// holds a table) has no columns to keep: its cells' lines come one after
// another, so a table inside keeps its own rows, and a cell with nothing in it
// gives no line. The empty paragraph a text document keeps before and after
// every table is scaffolding, not a paragraph of the message: it gives no line.
class TextLines : public DocumentVisitor {
public:
    QStringList& lines() { return m_levels.front().lines; }

    void beginParagraph(const Paragraph& paragraph) override
    {
        Level& level = m_levels.back();
        const bool empty = paragraph.block.length() <= 1 && !paragraph.block.textList();
        m_skip = empty && level.afterFrame;
        level.afterFrame = false;
        if (m_skip)
            return;
        level.emptyLine = empty ? level.lines.size() : -1;
        m_text.clear();
        m_pictures = -1;
    }

    void run(const Paragraph&, const QTextFragment& fragment, const QTextCharFormat&) override
    {
        if (!m_skip)
            m_text += fragment.text();
    }

    void picture(const Paragraph&, const QTextFragment& fragment, const QTextImageFormat& image) override
    {
        // A fragment of several pictures gives its alternative text once.
        if (m_skip || fragment.position() == m_pictures)
            return;
        m_pictures = fragment.position();
        m_text += image.stringProperty(QTextFormat::ImageAltText);
    }

    void endParagraph(const Paragraph& paragraph) override
    {
        if (m_skip)
            return;
        for (QChar& c : m_text) {
            if (c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
                c = u'\n';
            else if (c == QChar::Nbsp)
                c = u' ';
        }
        m_text.remove(QChar::ObjectReplacementCharacter);
        m_text.prepend(ListMarker(paragraph.block));
        m_levels.back().lines << std::move(m_text);
    }

    void beginFrame(const QTextFrame*) override { enterFrame(false); }
    void endFrame(const QTextFrame*) override { leaveFrame(); }

    void beginTable(const Table&) override
    {
        m_levels.back().holdsTable = true;
        enterFrame(true);
    }

    void endTable(const Table&) override { leaveFrame(); }

    void beginCell(const Table&, const TableSlot& slot, const TextFlow&) override
    {
        if (!slot.continuation)
            m_levels.push_back({});
    }

    void endCell(const Table&, const TableSlot& slot, bool) override
    {
        if (slot.continuation)
            return;
        Level cell = std::move(m_levels.back());
        m_levels.pop_back();
        m_rows.back().layout = m_rows.back().layout || cell.holdsTable;
        m_rows.back().cells.push_back(std::move(cell.lines));
    }

    void endRow(const Table&, int, const QList<TableSlot>&) override
    {
        Row& row = m_rows.back();
        QStringList& lines = m_levels.back().lines;
        if (!row.layout && row.cells.size() > 1) {
            QStringList texts;
            texts.reserve(qsizetype(row.cells.size()));
            for (const QStringList& cell : row.cells)
                texts << cellText(cell);
            lines << texts.join(u'\t');
        } else {
            for (const QStringList& cell : row.cells) {
                if (!std::all_of(cell.begin(), cell.end(), isBlank))
                    lines += cell;
            }
        }
        row.cells.clear(); // its room kept for the next row
        row.layout = false;
    }

private:
    // The lines of a frame, a table's level or a cell.
    struct Level {
        QStringList lines;
        bool afterFrame = false;  // a frame just ended: an empty paragraph next is its scaffolding
        qsizetype emptyLine = -1; // the line of an empty paragraph just before
        bool holdsTable = false;  // a cell's: a table of its own is in it
    };
    struct Row {
        std::vector<QStringList> cells;
        bool layout = false;
    };

    // A cell of a row of data on one line: its paragraphs joined by a space, so
    // that no line break or tab of its own shifts the columns after it.
    static QString cellText(const QStringList& cell)
    {
        QStringList words;
        for (const QString& line : cell) {
            const QString simplified = line.simplified();
            if (!simplified.isEmpty())
                words << simplified;
        }
        return words.join(u' ');
    }

    void enterFrame(bool table)
    {
        Level& level = m_levels.back();
        if (level.emptyLine >= 0 && level.emptyLine == level.lines.size() - 1)
            level.lines.removeLast();
        level.emptyLine = -1;
        if (table)
            m_rows.push_back({});
        else
            m_levels.push_back({}); // its paragraphs go on the lines of the frame around it
        m_tables.push_back(table);
    }

    void leaveFrame()
    {
        if (m_tables.back()) {
            m_rows.pop_back();
        } else {
            Level frame = std::move(m_levels.back());
            m_levels.pop_back();
            m_levels.back().lines += frame.lines;
        }
        m_tables.pop_back();
        m_levels.back().afterFrame = true;
        m_levels.back().emptyLine = -1; // the frame's lines are no empty paragraph to take back
    }

    std::vector<Level> m_levels{1};
    std::vector<Row> m_rows;
    std::vector<bool> m_tables; // the frames entered: a table, or another frame
    QString m_text;             // the paragraph's
    int m_pictures = -1;        // the place of the last fragment of pictures
    bool m_skip = false;        // the paragraph gives no line
};

} // namespace

void WritePlainText(const EngineDocument& document, const WriteOptions&, QIODevice& device)
{
    if (!document.text)
        return;
    WalkMeasures measures;
    measures.layout = false; // a line of text has no layout to keep
    // Text has no levels to count: tables nest as deep as the document has them.
    measures.maxTableDepth = std::numeric_limits<int>::max() / 2;
    DocumentWalk walk(*document.text, measures);
    TextLines text;
    walk.walk(text);
    QStringList& lines = text.lines();
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    QString out;
    for (const QString& line : lines) {
        // No spaces left at the ends of lines, which only the layout needed.
        qsizetype end = line.size();
        while (end > 0 && line.at(end - 1) == u' ')
            --end;
        out += QStringView(line).left(end);
        out += u'\n';
    }
    WriteAll(device, out.toUtf8());
}

} // namespace qm::engine
