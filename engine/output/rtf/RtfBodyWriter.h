#pragma once
// Walks a text document as Qt's own writers do (frames, tables, blocks,
// fragments) and writes its body as RTF. The tables of fonts, colours and lists
// fill up on the way; the caller writes them into the header afterwards.

#include <QColor>
#include <QHash>
#include <QTextFrame>

#include "RtfPicture.h"

class QTextBlock;
class QTextCharFormat;
class QTextDocument;
class QTextFragment;
class QTextTable;
class QTextTableCell;

namespace qm::engine {

class RtfColorTable;
class RtfFontTable;
class RtfListTable;
class RtfOutput;
class RtfResourceLookup;
struct RtfTableLayout;

struct RtfBodyContext {
    RtfOutput& out;
    RtfFontTable& fonts;
    RtfColorTable& colors;
    RtfListTable& lists;
    const RtfResourceLookup& resources;
    int textWidth = 0;          // twips between the page margins
    int defaultHalfPoints = 24; // \fs of the default font
    int indentStep = 600;       // twips of one indent level
};

class RtfBodyWriter {
public:
    RtfBodyWriter(const QTextDocument& document, const RtfBodyContext& context);
    void write();

    // Tables nest at most this deep in the output; deeper ones are written as
    // the paragraphs of the innermost cell.
    static constexpr int MaxTableDepth = 64;

private:
    struct Flow {
        int depth = 0;        // table nesting (\itap)
        int width = 0;        // twips the text may take
        QColor shade;         // the cell's shading, not repeated on its text
        int previousBottom = 0;
    };
    enum class Ending { Paragraph, Cell, None };
    struct Slot; // one cell position of a table row

    void writeFrame(QTextFrame* frame, Flow& flow, bool lastOfDocument);
    void writeFlattened(QTextFrame* frame, Flow& flow);
    // A frame met inside another: a table, a flattened frame past the depth
    // limit, or a nested frame.
    void writeChildFrame(QTextFrame* child, Flow& flow);
    void writeBlock(const QTextBlock& block, Flow& flow, Ending ending);
    void writeParagraphFormat(const QTextBlock& block, Flow& flow);
    void writeFragments(const QTextBlock& block, const Flow& flow);
    void writeFragment(const QTextFragment& fragment, const Flow& flow);
    void writeCharFormat(const QTextCharFormat& format, const Flow& flow);
    void writePicture(const QTextCharFormat& format, const Flow& flow);
    void writeTable(QTextTable* table, Flow& flow);
    void writeCell(const QTextTableCell& cell, const Flow& cellFlow);
    void writeEmptyCell(int depth);
    void writeRowDefinition(const QTextTable& table, int row, const QList<Slot>& rowSlots,
                            const RtfTableLayout& layout);
    void writeBorder(const char* side, qreal widthPixels, int style, const QBrush& brush);
    void writeEnding(Ending ending, int depth);
    int halfPointsOf(const QTextCharFormat& format) const;

    const QTextDocument& m_document;
    RtfBodyContext m_context;
    RtfOutput& m_out;
    int m_recursion = 0;
    bool m_pageBreakPending = false; // the paragraph before asked for a break after it
    QHash<QString, RtfPictureData> m_pictures;
};

} // namespace qm::engine
