/*
 * Walks a QTextDocument once in reading order and reports frames, tables row by row and cell by
 * cell, paragraphs, runs, pictures and links to a DocumentVisitor. walkItems sends each frame item
 * to walkChildFrame, walkTable or walkParagraph, and these recurse back through walkItems. A Flow
 * carries depth, width and shading down, and carries the space below the last paragraph across to
 * the next. describe advances the list counts and carries page breaks forward, so blocks must be
 * described once each and in document order. m_recursion counts the frames and cells entered; past
 * twice maxTableDepth, text is flattened into plain paragraphs.
 */
#include "DocumentWalk.h"

#include "RunStyle.h"
#include "engine/document/EngineDocument.h"
#include "engine/document/PageSetup.h"
#include "engine/document/Units.h"

#include <QTextDocument>
#include <QTextList>

namespace qm::engine {

WalkMeasures MeasuresOf(const QTextDocument& document, const PageSetup& page)
{
    WalkMeasures measures;
    measures.textWidth = page.textWidth();
    measures.defaultHalfPoints = DefaultHalfPoints(document.defaultFont());
    // Never below 1, so an indent width of 0 still gives a step.
    measures.indentStep = qMax(1, PixelsToTwips(document.indentWidth()));
    return measures;
}

DocumentWalk::DocumentWalk(const QTextDocument& document, const WalkMeasures& measures)
    : m_document(document), m_measures(measures), m_lists(measures.indentStep)
{
}

bool DocumentWalk::walk(DocumentVisitor& visitor)
{
    // Only the root frame's last item, when it is a paragraph, ends as ParagraphEnd::Document.
    m_visitor = &visitor;
    Flow flow;
    flow.text.width = m_measures.textWidth;
    return walkItems(m_document.rootFrame()->begin(), flow, ParagraphEnd::Document);
}

void DocumentWalk::walkCell(const QTextTableCell& cell, DocumentVisitor& visitor)
{
    // A cell walked alone starts at depth 0 and the full text width, not the cell's own width.
    m_visitor = &visitor;
    Flow flow;
    flow.text.width = m_measures.textWidth;
    walkItems(cell.begin(), flow, ParagraphEnd::Cell);
}

bool DocumentWalk::walkItems(QTextFrame::iterator it, Flow& flow, ParagraphEnd lastEnd)
{
    bool endsWithParagraph = false;
    while (!it.atEnd()) {
        QTextFrame* child = it.currentFrame();
        const QTextBlock block = it.currentBlock();
        // Moving on first lets it.atEnd() tell whether this block is the frame's last, so that
        // block gets lastEnd.
        ++it;
        endsWithParagraph = false;
        if (child) {
            walkChildFrame(child, flow);
        } else if (block.isValid()) {
            walkParagraph(block, flow, it.atEnd() ? lastEnd : ParagraphEnd::Paragraph);
            endsWithParagraph = true;
        }
    }
    // True only when the last item was a paragraph; a trailing table or frame leaves it false.
    return endsWithParagraph;
}

void DocumentWalk::walkChildFrame(QTextFrame* child, Flow& flow)
{
    // Tables make their own depth check in walkTable. Other frames count one level of m_recursion,
    // and their last paragraph ends as an ordinary one.
    if (auto* table = qobject_cast<QTextTable*>(child)) {
        walkTable(table, flow);
    } else if (m_recursion >= 2 * m_measures.maxTableDepth) {
        walkFlattened(child, flow);
    } else {
        ++m_recursion;
        m_visitor->beginFrame(child);
        walkItems(child->begin(), flow, ParagraphEnd::Paragraph);
        m_visitor->endFrame(child);
        --m_recursion;
    }
}

void DocumentWalk::walkFlattened(const QTextFrame* frame, Flow& flow)
{
    // Every block between the frame's first and last positions, those of nested tables and frames
    // included, becomes a plain paragraph with no table, row, cell or frame calls around it.
    const int end = frame->lastPosition();
    for (QTextBlock block = m_document.findBlock(frame->firstPosition()); block.isValid() && block.position() <= end;
         block = block.next())
        walkParagraph(block, flow, ParagraphEnd::Paragraph);
}

void DocumentWalk::walkTable(QTextTable* table, Flow& flow)
{
    const int depth = flow.text.depth + 1;
    if (depth > m_measures.maxTableDepth || m_recursion >= 2 * m_measures.maxTableDepth) {
        walkFlattened(table, flow);
        return;
    }
    Table walked;
    walked.table = table;
    walked.depth = depth;
    if (m_measures.layout) {
        walked.format = table->format();
        walked.layout = LayoutTable(*table, flow.text.width, m_measures.defaultHalfPoints * 5);
        if (IsVisibleBrush(walked.format.background()))
            walked.shade = walked.format.background().color();
    }
    const TableLayout& layout = walked.layout;
    m_visitor->beginTable(walked);

    QList<TableSlot> rowSlots;
    for (int row = 0; row < table->rows(); ++row) {
        rowSlots.clear();
        // right sums the slot widths from the table's left: left 0 and columns of 2000 and 3000
        // twips give right edges 2000 and 5000.
        int right = layout.left;
        for (int column = 0; column < table->columns(); ++column) {
            const QTextTableCell cell = table->cellAt(row, column);
            if (!cell.isValid() || cell.column() != column)
                continue; // covered by a cell to the left
            TableSlot slot;
            slot.cell = cell;
            // cellAt returns a spanning cell at every position it covers; a position covered from
            // a row above becomes a continuation.
            slot.continuation = cell.row() != row;
            if (m_measures.layout) {
                slot.width = layout.spanWidth(column, qMax(1, cell.columnSpan()));
                right += slot.width;
                slot.right = right;
                const QBrush background = cell.format().background();
                slot.shade = IsVisibleBrush(background) ? background.color() : walked.shade;
            }
            rowSlots.append(slot);
        }
        if (rowSlots.isEmpty())
            continue;

        m_visitor->beginRow(walked, row, rowSlots);
        for (const TableSlot& slot : rowSlots) {
            Flow cellFlow;
            cellFlow.text.depth = depth;
            // A slot of 3000 twips with padding 100 leaves its text 2800. The text's shading is
            // the slot's, else the outer flow's.
            cellFlow.text.width = qMax(1, slot.width - 2 * layout.padding);
            cellFlow.text.shade = slot.shade.isValid() ? slot.shade : flow.text.shade;
            m_visitor->beginCell(walked, slot, cellFlow.text);
            bool endsWithParagraph = false;
            if (!slot.continuation) {
                ++m_recursion;
                endsWithParagraph = walkItems(slot.cell.begin(), cellFlow, ParagraphEnd::Cell);
                --m_recursion;
            }
            m_visitor->endCell(walked, slot, endsWithParagraph);
        }
        m_visitor->endRow(walked, row, rowSlots);
    }
    m_visitor->endTable(walked);
    // The paragraph after a table keeps all its space above.
    flow.previousBottom = 0;
}

void DocumentWalk::walkParagraph(const QTextBlock& block, Flow& flow, ParagraphEnd end)
{
    const Paragraph paragraph = describe(block, flow, end);
    m_visitor->beginParagraph(paragraph);
    for (QTextBlock::iterator it = block.begin(); !it.atEnd();) {
        const QTextFragment fragment = it.fragment();
        const QTextCharFormat format = fragment.charFormat();
        // When beginLink declines, this fragment goes plain, and the link's next fragment asks
        // beginLink again.
        if (format.isAnchor()) {
            const QString href = format.anchorHref();
            if (!href.isEmpty() && m_visitor->beginLink(paragraph, href)) {
                walkFragment(paragraph, fragment, format);
                for (++it; !it.atEnd(); ++it) {
                    const QTextFragment next = it.fragment();
                    const QTextCharFormat nextFormat = next.charFormat();
                    if (!nextFormat.isAnchor() || nextFormat.anchorHref() != href)
                        break;
                    walkFragment(paragraph, next, nextFormat);
                }
                m_visitor->endLink(paragraph);
                continue;
            }
        }
        walkFragment(paragraph, fragment, format);
        ++it;
    }
    m_visitor->endParagraph(paragraph);
}

void DocumentWalk::walkFragment(const Paragraph& paragraph, const QTextFragment& fragment,
                                const QTextCharFormat& format)
{
    if (!format.isImageFormat()) {
        m_visitor->run(paragraph, fragment, format);
        return;
    }
    const QTextImageFormat image = format.toImageFormat();
    for (const QChar c : fragment.text()) {
        if (c == QChar::ObjectReplacementCharacter)
            m_visitor->picture(paragraph, fragment, image);
    }
}

Paragraph DocumentWalk::describe(const QTextBlock& block, Flow& flow, ParagraphEnd end)
{
    Paragraph p;
    p.block = block;
    p.flow = flow.text;
    p.end = end;
    // Without layout, the list counts, page breaks and previousBottom below are left untouched.
    if (!m_measures.layout)
        return p;
    p.format = block.blockFormat();
    const QTextBlockFormat& format = p.format;

    const Qt::Alignment alignment = format.alignment() & Qt::AlignHorizontal_Mask;
    // Center wins over justify, and justify over right; otherwise the paragraph stays Left.
    if (alignment & Qt::AlignHCenter)
        p.alignment = Alignment::Center;
    else if (alignment & Qt::AlignJustify)
        p.alignment = Alignment::Justify;
    else if (alignment & Qt::AlignRight)
        p.alignment = Alignment::Right;
    p.rightToLeft = format.layoutDirection() == Qt::RightToLeft;

    p.left = PixelsToTwips(format.leftMargin() + format.indent() * m_document.indentWidth());
    p.first = PixelsToTwips(format.textIndent());
    p.right = PixelsToTwips(format.rightMargin());
    // A list item adds its own indent and hangs its first line, replacing any text indent.
    if (const QTextList* list = block.textList()) {
        p.item = m_lists.next(list);
        p.left += p.item->indent;
        p.first = -ListNumbering::HangingIndent;
    }

    // Qt lets the space below a paragraph and the space above the next overlap.
    const int top = qMax(0, PixelsToTwips(format.topMargin()));
    // A top of 300 after a bottom of 200 gives before 100; a top of 150 gives 0.
    p.after = qMax(0, PixelsToTwips(format.bottomMargin()));
    p.before = qMax(0, top - flow.previousBottom);
    flow.previousBottom = p.after;

    const qreal height = format.lineHeight();
    // A proportional height of 150 gives 360 240ths of a line; 100 is single spacing and sets
    // nothing. With a default size of 24 half points, a line distance starts from 288 twips.
    if (height > 0) {
        switch (format.lineHeightType()) {
        case QTextBlockFormat::ProportionalHeight:
            if (qRound(height) != 100)
                p.line = {LineSpacing::Proportional, qRound(240 * height / 100)};
            break;
        case QTextBlockFormat::FixedHeight: p.line = {LineSpacing::Exact, qMax(1, PixelsToTwips(height))}; break;
        case QTextBlockFormat::MinimumHeight: p.line = {LineSpacing::AtLeast, qMax(1, PixelsToTwips(height))}; break;
        case QTextBlockFormat::LineDistanceHeight:
            // the usual line of the default font plus the extra distance
            p.line = {LineSpacing::AtLeast, m_measures.defaultHalfPoints * 12 + PixelsToTwips(height)};
            break;
        default: break;
        }
    }

    const QBrush background = format.background();
    if (IsVisibleBrush(background) && background.color().rgb() != flow.text.shade.rgb())
        p.shade = background.color();
    // The pending break is read before the next line replaces it with this paragraph's own
    // break-after.
    p.pageBreakBefore = (format.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore) || m_pageBreakPending;
    // A break after a paragraph is a break before the next one.
    m_pageBreakPending = (format.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysAfter) != 0;
    p.keepLines = format.nonBreakableLines();
    // For the bar space, an item indented 600 with first -360 gets 120 + 240 = 360 twips; other
    // paragraphs get 120.
    p.quote = format.intProperty(QuoteLevelProperty) > 0;
    // A list item of a quote keeps the bar where the quote's text begins, left
    // of its number or bullet.
    p.quoteBarSpace = QuoteBarSpaceTwips + qMax(0, p.item ? p.item->indent + qMin(0, p.first) : 0);
    p.rule = format.hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth);
    return p;
}

} // namespace qm::engine
