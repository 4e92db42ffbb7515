#pragma once
// One walk of a text document, in reading order, for every writer that spells
// the document out piece by piece (RTF, DOCX, text): frames, tables row by row with each cell once however far
// it spans, paragraphs, the runs of text and the pictures in them, and links.
// On the way it works out what those writers need alike: a paragraph's indents
// and spacing (list items and reply quotes included) and its page breaks, the
// numbering of lists, the widths of a table's columns, the room and the
// shading each cell gives its text. A writer is a DocumentVisitor: it only
// says how its format spells each piece.

#include "ListNumbering.h"
#include "TableLayout.h"

#include <QColor>
#include <QList>
#include <QTextBlock>
#include <QTextTable>

#include <optional>

class QTextDocument;
class QTextImageFormat;

namespace qm::engine {

struct PageSetup;

// Tables nest at most this deep in the formats that count their levels (RTF,
// DOCX); deeper ones are walked as the paragraphs of the innermost cell, and so
// are frames nested past twice as many levels.
inline constexpr int MaxTableDepth = 64;

// The reply-quote bar at the left of a quoted paragraph: its width, the room
// between it and the text, its colour.
inline constexpr int QuoteBarTwips = 30;
inline constexpr int QuoteBarSpaceTwips = 120;
inline constexpr QRgb QuoteBarColor = 0x729FCF;

// What the walk measures text against.
struct WalkMeasures {
    int textWidth = 0;          // twips between the page margins
    int defaultHalfPoints = 24; // the size of the default font
    int indentStep = 600;       // twips of one indent level
    // Work out how the text is laid out: paragraphs' indents, spacing, breaks,
    // shading and list items, tables' columns and cells' widths and shading.
    // Without it a paragraph comes with its block and place only, a table and
    // its cells with their place.
    bool layout = true;
    int maxTableDepth = MaxTableDepth;
};

// The measures of a document laid out on a page.
WalkMeasures MeasuresOf(const QTextDocument& document, const PageSetup& page);

// Where text stands.
struct TextFlow {
    int depth = 0; // tables around it
    int width = 0; // twips it may take
    QColor shade;  // the shading of the cell it is in, invalid for none
};

enum class Alignment { Left, Center, Justify, Right };

struct LineSpacing {
    enum Rule { Single, Proportional, Exact, AtLeast };
    Rule rule = Single;
    int value = 0; // Proportional: 240ths of a line; otherwise twips
};

// How a paragraph ends: as one, as the last of a table cell, or as the last
// of the document.
enum class ParagraphEnd { Paragraph, Cell, Document };

struct Paragraph {
    QTextBlock block;
    QTextBlockFormat format;
    TextFlow flow;
    ParagraphEnd end = ParagraphEnd::Paragraph;
    Alignment alignment = Alignment::Left;
    bool rightToLeft = false;
    // Indents in twips, a list item's included; first < 0 hangs.
    int left = 0;
    int first = 0;
    int right = 0;
    // The space above, less what the paragraph before leaves below it (Qt lets
    // the two overlap), and the space below, twips.
    int before = 0;
    int after = 0;
    LineSpacing line;
    std::optional<QColor> shade; // a background of its own, when its cell's shading does not show it already
    bool pageBreakBefore = false; // asked for before it, or after the paragraph before
    bool keepLines = false;
    std::optional<ListItem> item; // a list item
    bool quote = false;           // a reply quote: a bar at its left
    int quoteBarSpace = 0;        // twips between the bar and the text (a list item's number is text)
    bool rule = false;            // a horizontal rule across the text width below it
};

// One cell position of a table row.
struct TableSlot {
    QTextTableCell cell;
    bool continuation = false; // covered by a cell of a row above: nothing in it
    int width = 0;             // twips of the columns it spans
    int right = 0;             // twips from the margin to its right edge
    QColor shade;              // its own background, else the table's; invalid for none
};

struct Table {
    QTextTable* table = nullptr;
    QTextTableFormat format;
    TableLayout layout; // empty when the walk works out no layout
    int depth = 1;      // 1 for a table of the body
    QColor shade;       // the table's background, invalid for none
};

// A writer's side of the walk. Every piece comes between its begin and end;
// a table's rows come between its begin and end, a row's cells between its.
class DocumentVisitor {
public:
    virtual ~DocumentVisitor() = default;

    virtual void beginParagraph(const Paragraph&) {}
    virtual void endParagraph(const Paragraph&) {}
    // A run of text of one format; its fragment tells where it stands.
    virtual void run(const Paragraph&, const QTextFragment&, const QTextCharFormat&) {}
    // One picture (a fragment of several pictures gives one call each).
    virtual void picture(const Paragraph&, const QTextFragment&, const QTextImageFormat&) {}
    // A link to href begins: true when the format makes it one, and its runs
    // and pictures follow up to endLink; false leaves them plain.
    virtual bool beginLink(const Paragraph&, const QString& /*href*/) { return false; }
    virtual void endLink(const Paragraph&) {}

    virtual void beginTable(const Table&) {}
    virtual void endTable(const Table&) {}
    // rowSlots: the row's cell positions from left to right, each cell at the
    // first of the columns it spans.
    virtual void beginRow(const Table&, int /*row*/, const QList<TableSlot>& /*rowSlots*/) {}
    virtual void endRow(const Table&, int /*row*/, const QList<TableSlot>& /*rowSlots*/) {}
    // flow: where the cell's text stands. A continuation comes with nothing
    // between its begin and end.
    virtual void beginCell(const Table&, const TableSlot&, const TextFlow& /*flow*/) {}
    virtual void endCell(const Table&, const TableSlot&, bool /*endsWithParagraph*/) {}

    // A frame other than a table.
    virtual void beginFrame(const QTextFrame*) {}
    virtual void endFrame(const QTextFrame*) {}
};

class DocumentWalk {
public:
    DocumentWalk(const QTextDocument& document, const WalkMeasures& measures);

    // The whole document; whether its last piece is a paragraph.
    bool walk(DocumentVisitor& visitor);
    // One cell of a table and everything in it, as if it were a document.
    void walkCell(const QTextTableCell& cell, DocumentVisitor& visitor);

    // The lists met so far, with their items counted.
    const ListNumbering& lists() const { return m_lists; }

private:
    struct Flow {
        TextFlow text;
        int previousBottom = 0; // the space below the paragraph before
    };

    bool walkItems(QTextFrame::iterator it, Flow& flow, ParagraphEnd lastEnd);
    void walkChildFrame(QTextFrame* child, Flow& flow);
    void walkFlattened(const QTextFrame* frame, Flow& flow);
    void walkTable(QTextTable* table, Flow& flow);
    void walkParagraph(const QTextBlock& block, Flow& flow, ParagraphEnd end);
    void walkFragment(const Paragraph& paragraph, const QTextFragment& fragment, const QTextCharFormat& format);
    Paragraph describe(const QTextBlock& block, Flow& flow, ParagraphEnd end);

    const QTextDocument& m_document;
    WalkMeasures m_measures;
    ListNumbering m_lists;
    DocumentVisitor* m_visitor = nullptr;
    int m_recursion = 0;
    bool m_pageBreakPending = false; // the paragraph before asked for a break after it
};

} // namespace qm::engine
