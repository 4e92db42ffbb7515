#include "RtfBodyWriter.h"

#include "RtfColorTable.h"
#include "RtfFontTable.h"
#include "RtfLinks.h"
#include "RtfListTable.h"
#include "RtfOutput.h"
#include "RtfResourceLookup.h"
#include "RtfTableLayout.h"
#include "engine/document/Units.h"

#include "engine/document/EngineDocument.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>

namespace qm::engine {

struct RtfBodyWriter::Slot {
    QTextTableCell cell;
    bool continuation = false; // covered by a cell of a row above
    int right = 0;             // \cellx
    int width = 0;
    QColor shade;              // \clcbpat, invalid for none
};

namespace {

const char* borderStyleWord(int style)
{
    switch (style) {
    case QTextFrameFormat::BorderStyle_Dotted: return "brdrdot";
    case QTextFrameFormat::BorderStyle_Dashed: return "brdrdash";
    case QTextFrameFormat::BorderStyle_Double: return "brdrdb";
    case QTextFrameFormat::BorderStyle_DotDash: return "brdrdashd";
    case QTextFrameFormat::BorderStyle_DotDotDash: return "brdrdashdd";
    case QTextFrameFormat::BorderStyle_Groove: return "brdrengrave";
    case QTextFrameFormat::BorderStyle_Ridge: return "brdremboss";
    default: return "brdrs"; // solid; inset and outset look best as a plain line
    }
}

const char* underlineWord(QTextCharFormat::UnderlineStyle style)
{
    switch (style) {
    case QTextCharFormat::DashUnderline: return "uldash";
    case QTextCharFormat::DotLine: return "uld";
    case QTextCharFormat::DashDotLine: return "uldashd";
    case QTextCharFormat::DashDotDotLine: return "uldashdd";
    case QTextCharFormat::WaveUnderline: return "ulwave";
    default: return "ul";
    }
}

// The bar at the left of a reply quote: its width, the room between it and the
// text, its colour.
constexpr int QuoteBarTwips = 30;
constexpr int QuoteBarSpaceTwips = 120;
const QColor QuoteBarColor(0x72, 0x9F, 0xCF);

// Qt's relative font sizes (<small>, <big>, headings): factor per step.
qreal sizeAdjustmentFactor(int adjustment)
{
    static constexpr qreal Factors[7] = {0.7, 0.8, 1.0, 1.2, 1.5, 2.0, 2.4};
    return Factors[qBound(0, adjustment + 2, 6)];
}

} // namespace

RtfBodyWriter::RtfBodyWriter(const QTextDocument& document, const RtfBodyContext& context)
    : m_document(document), m_context(context), m_out(context.out)
{
}

void RtfBodyWriter::write()
{
    Flow flow;
    flow.width = m_context.textWidth;
    writeFrame(m_document.rootFrame(), flow, true);
}

void RtfBodyWriter::writeChildFrame(QTextFrame* child, Flow& flow)
{
    if (auto* table = qobject_cast<QTextTable*>(child)) {
        writeTable(table, flow);
    } else if (m_recursion >= 2 * MaxTableDepth) {
        writeFlattened(child, flow);
    } else {
        ++m_recursion;
        writeFrame(child, flow, false);
        --m_recursion;
    }
}

void RtfBodyWriter::writeFrame(QTextFrame* frame, Flow& flow, bool lastOfDocument)
{
    for (auto it = frame->begin(); !it.atEnd();) {
        QTextFrame* child = it.currentFrame();
        const QTextBlock block = it.currentBlock();
        ++it;
        const bool last = it.atEnd();
        if (child) {
            writeChildFrame(child, flow);
        } else if (block.isValid()) {
            writeBlock(block, flow, last && lastOfDocument ? Ending::None : Ending::Paragraph);
        }
    }
}

void RtfBodyWriter::writeFlattened(QTextFrame* frame, Flow& flow)
{
    const int end = frame->lastPosition();
    for (QTextBlock block = m_document.findBlock(frame->firstPosition());
         block.isValid() && block.position() <= end; block = block.next())
        writeBlock(block, flow, Ending::Paragraph);
}

void RtfBodyWriter::writeEnding(Ending ending, int depth)
{
    switch (ending) {
    case Ending::Paragraph: m_out.word("par"); break;
    case Ending::Cell: m_out.word(depth > 1 ? "nestcell" : "cell"); break;
    case Ending::None: break;
    }
    m_out.newline();
}

void RtfBodyWriter::writeBlock(const QTextBlock& block, Flow& flow, Ending ending)
{
    m_out.word("pard");
    m_out.word("plain");
    if (flow.depth > 0) {
        m_out.word("intbl");
        if (flow.depth > 1)
            m_out.word("itap", flow.depth);
    }
    if (m_context.defaultHalfPoints != 24)
        m_out.word("fs", m_context.defaultHalfPoints);
    writeParagraphFormat(block, flow);
    writeFragments(block, flow);
    writeCharFormat(block.charFormat(), flow); // the paragraph mark
    writeEnding(ending, flow.depth);
}

void RtfBodyWriter::writeParagraphFormat(const QTextBlock& block, Flow& flow)
{
    const QTextBlockFormat format = block.blockFormat();
    const Qt::Alignment alignment = format.alignment() & Qt::AlignHorizontal_Mask;
    if (alignment & Qt::AlignHCenter)
        m_out.word("qc");
    else if (alignment & Qt::AlignJustify)
        m_out.word("qj");
    else if (alignment & Qt::AlignRight)
        m_out.word("qr");
    if (format.layoutDirection() == Qt::RightToLeft)
        m_out.word("rtlpar");

    int left = PixelsToTwips(format.leftMargin() + format.indent() * m_document.indentWidth());
    int first = PixelsToTwips(format.textIndent());
    const int right = PixelsToTwips(format.rightMargin());
    const QTextList* list = block.textList();
    RtfListTable::Placement placement;
    if (list) {
        placement = m_context.lists.place(list);
        left += placement.indent;
        first = placement.hanging;
    }
    if (first != 0)
        m_out.word("fi", first);
    if (left != 0)
        m_out.word("li", left);
    if (right != 0)
        m_out.word("ri", right);

    // Qt lets the space below a paragraph and the space above the next overlap.
    const int top = qMax(0, PixelsToTwips(format.topMargin()));
    const int bottom = qMax(0, PixelsToTwips(format.bottomMargin()));
    const int before = qMax(0, top - flow.previousBottom);
    flow.previousBottom = bottom;
    if (before > 0)
        m_out.word("sb", before);
    if (bottom > 0)
        m_out.word("sa", bottom);

    const qreal height = format.lineHeight();
    switch (format.lineHeightType()) {
    case QTextBlockFormat::ProportionalHeight:
        if (height > 0 && qRound(height) != 100) {
            m_out.word("sl", qBound(1, qRound(240 * height / 100), 32767));
            m_out.word("slmult", 1);
        }
        break;
    case QTextBlockFormat::FixedHeight:
        if (height > 0) {
            m_out.word("sl", -qMax(1, PixelsToTwips(height)));
            m_out.word("slmult", 0);
        }
        break;
    case QTextBlockFormat::MinimumHeight:
        if (height > 0) {
            m_out.word("sl", qMax(1, PixelsToTwips(height)));
            m_out.word("slmult", 0);
        }
        break;
    case QTextBlockFormat::LineDistanceHeight:
        if (height > 0) {
            // the usual line of the default font plus the extra distance
            m_out.word("sl", m_context.defaultHalfPoints * 12 + PixelsToTwips(height));
            m_out.word("slmult", 0);
        }
        break;
    default: break;
    }

    if (IsVisibleBrush(format.background()) && format.background().color().rgb() != flow.shade.rgb())
        m_out.word("cbpat", m_context.colors.indexOf(format.background().color()));
    if ((format.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore) || m_pageBreakPending)
        m_out.word("pagebb");
    // A break after a paragraph is a break before the next one.
    m_pageBreakPending = (format.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysAfter) != 0;
    if (format.nonBreakableLines())
        m_out.word("keep");
    if (format.intProperty(QuoteLevelProperty) > 0) {
        // A reply quote: a bar at its left, as mail readers draw it.
        m_out.word("brdrl");
        m_out.word("brdrs");
        m_out.word("brdrw", QuoteBarTwips);
        // A list item of a quote keeps the bar where the quote's text begins, left
        // of its number or bullet.
        const int listRoom = list ? placement.indent + qMin(0, first) : 0;
        m_out.word("brsp", QuoteBarSpaceTwips + qMax(0, listRoom));
        m_out.word("brdrcf", m_context.colors.indexOf(QuoteBarColor));
    }
    if (format.hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth)) {
        // A rule across the whole text width: the bottom border of an empty paragraph.
        m_out.word("brdrb");
        m_out.word("brdrs");
        m_out.word("brdrw", 15);
        m_out.word("brsp", 20);
    }
    if (list) {
        m_out.word("ls", placement.override);
        m_out.word("ilvl", placement.level);
        m_out.open();
        m_out.word("pntext");
        m_out.text(m_context.lists.nextItemText(list));
        m_out.word("tab");
        m_out.close();
    }
}

void RtfBodyWriter::writeFragments(const QTextBlock& block, const Flow& flow)
{
    QTextBlock::iterator it = block.begin();
    while (!it.atEnd()) {
        const QTextFragment fragment = it.fragment();
        const QTextCharFormat format = fragment.charFormat();
        if (format.isAnchor() && !format.anchorHref().isEmpty()) {
            const QString href = format.anchorHref();
            const QByteArray target = HyperlinkTarget(href);
            if (!target.isEmpty()) {
                // The target is percent-encoded: nothing in it can end the quotes.
                m_out.raw("{\\field{\\*\\fldinst{HYPERLINK \"");
                m_out.raw(target);
                m_out.raw("\"}}{\\fldrslt{");
                for (; !it.atEnd(); ++it) {
                    const QTextCharFormat next = it.fragment().charFormat();
                    if (!next.isAnchor() || next.anchorHref() != href)
                        break;
                    writeFragment(it.fragment(), flow);
                }
                m_out.raw("}}}");
                continue;
            }
        }
        writeFragment(fragment, flow);
        ++it;
    }
}

void RtfBodyWriter::writeFragment(const QTextFragment& fragment, const Flow& flow)
{
    const QTextCharFormat format = fragment.charFormat();
    const QString text = fragment.text();
    if (format.isImageFormat()) {
        for (const QChar c : text) {
            if (c == QChar::ObjectReplacementCharacter)
                writePicture(format, flow);
        }
        return;
    }
    m_out.open();
    writeCharFormat(format, flow);
    m_out.text(text);
    m_out.close();
}

int RtfBodyWriter::halfPointsOf(const QTextCharFormat& format) const
{
    // A size of its own wins over the relative size of the element (a heading
    // with a style sheet's font size shows at that size, as in browsers).
    qreal points = m_context.defaultHalfPoints / 2.0;
    if (format.hasProperty(QTextFormat::FontPointSize) && format.fontPointSize() > 0)
        points = format.fontPointSize();
    else if (format.hasProperty(QTextFormat::FontPixelSize) && format.intProperty(QTextFormat::FontPixelSize) > 0)
        points = format.intProperty(QTextFormat::FontPixelSize) * 0.75;
    else if (format.hasProperty(QTextFormat::FontSizeAdjustment))
        points *= sizeAdjustmentFactor(format.intProperty(QTextFormat::FontSizeAdjustment));
    return qBound(2, qRound(points * 2), 3276);
}

void RtfBodyWriter::writeCharFormat(const QTextCharFormat& format, const Flow& flow)
{
    int font = 0;
    if (format.hasProperty(QTextFormat::FontFamilies))
        font = m_context.fonts.indexOf(format.property(QTextFormat::FontFamilies).toStringList());
    else if (format.fontFixedPitch())
        font = m_context.fonts.indexOf({QStringLiteral("Courier New")});
    if (font != 0)
        m_out.word("f", font);
    const int halfPoints = halfPointsOf(format);
    if (halfPoints != m_context.defaultHalfPoints)
        m_out.word("fs", halfPoints);
    if (format.hasProperty(QTextFormat::FontWeight) && format.fontWeight() >= QFont::DemiBold)
        m_out.word("b");
    if (format.fontItalic())
        m_out.word("i");
    if (format.hasProperty(QTextFormat::TextUnderlineStyle)) {
        if (format.underlineStyle() != QTextCharFormat::NoUnderline)
            m_out.word(underlineWord(format.underlineStyle()));
    } else if (format.fontUnderline()) {
        m_out.word("ul");
    }
    if (format.fontStrikeOut())
        m_out.word("strike");
    if (format.fontCapitalization() == QFont::AllUppercase)
        m_out.word("caps");
    else if (format.fontCapitalization() == QFont::SmallCaps)
        m_out.word("scaps");
    if (IsVisibleBrush(format.foreground()))
        m_out.word("cf", m_context.colors.indexOf(format.foreground().color()));
    // A cell's shading is written once, on the cell, not again on its text.
    if (IsVisibleBrush(format.background())
        && !(flow.shade.isValid() && format.background().color().rgb() == flow.shade.rgb()))
        m_out.word("chcbpat", m_context.colors.indexOf(format.background().color()));
    if (format.verticalAlignment() == QTextCharFormat::AlignSuperScript)
        m_out.word("super");
    else if (format.verticalAlignment() == QTextCharFormat::AlignSubScript)
        m_out.word("sub");
}

void RtfBodyWriter::writePicture(const QTextCharFormat& format, const Flow& flow)
{
    const QTextImageFormat image = format.toImageFormat();
    const QString name = image.name();
    auto found = m_pictures.find(name);
    if (found == m_pictures.end())
        found = m_pictures.insert(name, PictureFromResource(m_context.resources.image(name)));
    if (found->kind == RtfPictureData::None) {
        const QString alt = image.property(QTextFormat::ImageAltText).toString();
        if (!alt.isEmpty()) {
            m_out.open();
            m_out.text(alt);
            m_out.close();
        }
        return;
    }
    WritePicture(m_out, *found, PictureSizeTwips(image, found->pixels, qMax(1, flow.width)));
}

void RtfBodyWriter::writeTable(QTextTable* table, Flow& flow)
{
    const int depth = flow.depth + 1;
    if (depth > MaxTableDepth || m_recursion >= 2 * MaxTableDepth) {
        writeFlattened(table, flow);
        return;
    }
    const QTextTableFormat format = table->format();
    const RtfTableLayout layout = LayoutTable(*table, flow.width, m_context.defaultHalfPoints * 5);
    const QColor tableShade = IsVisibleBrush(format.background()) ? format.background().color() : QColor();
    const int columns = table->columns();

    QList<Slot> rowSlots;
    for (int row = 0; row < table->rows(); ++row) {
        rowSlots.clear();
        int right = layout.left;
        for (int column = 0; column < columns; ++column) {
            const QTextTableCell cell = table->cellAt(row, column);
            if (!cell.isValid() || cell.column() != column)
                continue; // covered by a cell to the left
            Slot slot;
            slot.cell = cell;
            slot.continuation = cell.row() != row;
            slot.width = layout.spanWidth(column, qMax(1, cell.columnSpan()));
            right += slot.width;
            slot.right = right;
            const QBrush background = cell.format().background();
            slot.shade = IsVisibleBrush(background) ? background.color() : tableShade;
            rowSlots.append(slot);
        }
        if (rowSlots.isEmpty())
            continue;

        if (depth == 1)
            writeRowDefinition(*table, row, rowSlots, layout);
        for (const Slot& slot : rowSlots) {
            if (slot.continuation) {
                writeEmptyCell(depth);
                continue;
            }
            Flow cellFlow;
            cellFlow.depth = depth;
            cellFlow.width = qMax(1, slot.width - 2 * layout.padding);
            cellFlow.shade = slot.shade.isValid() ? slot.shade : flow.shade;
            ++m_recursion;
            writeCell(slot.cell, cellFlow);
            --m_recursion;
        }
        if (depth == 1) {
            m_out.word("row");
            m_out.newline();
        } else {
            // Rows of nested tables carry their properties at their end.
            m_out.open();
            m_out.word("*");
            m_out.word("nesttableprops");
            writeRowDefinition(*table, row, rowSlots, layout);
            m_out.word("nestrow");
            m_out.close();
            m_out.open();
            m_out.word("nonesttables");
            m_out.word("par");
            m_out.close();
            m_out.newline();
        }
    }
    flow.previousBottom = 0;
}

void RtfBodyWriter::writeCell(const QTextTableCell& cell, const Flow& cellFlow)
{
    Flow flow = cellFlow;
    bool ended = false;
    for (auto it = cell.begin(); !it.atEnd();) {
        QTextFrame* child = it.currentFrame();
        const QTextBlock block = it.currentBlock();
        ++it;
        const bool last = it.atEnd();
        ended = false;
        if (child) {
            writeChildFrame(child, flow);
        } else if (block.isValid()) {
            writeBlock(block, flow, last ? Ending::Cell : Ending::Paragraph);
            ended = last;
        }
    }
    if (!ended)
        writeEmptyCell(flow.depth);
}

void RtfBodyWriter::writeEmptyCell(int depth)
{
    m_out.word("pard");
    m_out.word("plain");
    m_out.word("intbl");
    if (depth > 1)
        m_out.word("itap", depth);
    if (m_context.defaultHalfPoints != 24)
        m_out.word("fs", m_context.defaultHalfPoints);
    writeEnding(Ending::Cell, depth);
}

void RtfBodyWriter::writeBorder(const char* side, qreal widthPixels, int style, const QBrush& brush)
{
    if (!(widthPixels > 0) || style == QTextFrameFormat::BorderStyle_None)
        return;
    m_out.word(side);
    m_out.word(borderStyleWord(style));
    m_out.word("brdrw", qBound(1, PixelsToTwips(widthPixels), 75));
    if (IsVisibleBrush(brush))
        m_out.word("brdrcf", m_context.colors.indexOf(brush.color()));
}

void RtfBodyWriter::writeRowDefinition(const QTextTable& table, int row, const QList<Slot>& rowSlots,
                                       const RtfTableLayout& layout)
{
    const QTextTableFormat format = table.format();
    m_out.word("trowd");
    m_out.word("irow", row);
    m_out.word("trgaph", layout.padding);
    m_out.word("trleft", layout.left);
    for (const char* side : {"trpaddl", "trpaddt", "trpaddb", "trpaddr"})
        m_out.word(side, layout.padding);
    for (const char* side : {"trpaddfl", "trpaddft", "trpaddfb", "trpaddfr"})
        m_out.word(side, 3);
    // The space between cells: half of it on each side of a cell.
    if (const int spacing = PixelsToTwips(format.cellSpacing()) / 2; spacing > 0) {
        for (const char* side : {"trspdl", "trspdt", "trspdb", "trspdr"})
            m_out.word(side, spacing);
        for (const char* side : {"trspdfl", "trspdft", "trspdfb", "trspdfr"})
            m_out.word(side, 3);
    }
    const Qt::Alignment alignment = format.alignment() & Qt::AlignHorizontal_Mask;
    if (alignment & Qt::AlignHCenter)
        m_out.word("trqc");
    else if (alignment & Qt::AlignRight)
        m_out.word("trqr");
    if (row < format.headerRowCount())
        m_out.word("trhdr");
    const qreal border = format.border();
    const int tableStyle = format.borderStyle();
    for (const char* side : {"trbrdrt", "trbrdrl", "trbrdrb", "trbrdrr"})
        writeBorder(side, border, tableStyle, format.borderBrush());

    struct Side {
        const char* word;
        QTextFormat::Property width, style, brush, padding;
        const char* paddingWord;
        const char* paddingUnit;
    };
    // Word reads \clpadl as the top padding and \clpadt as the left one.
    static const Side Sides[4] = {
        {"clbrdrt", QTextFormat::TableCellTopBorder, QTextFormat::TableCellTopBorderStyle,
         QTextFormat::TableCellTopBorderBrush, QTextFormat::TableCellTopPadding, "clpadl", "clpadfl"},
        {"clbrdrl", QTextFormat::TableCellLeftBorder, QTextFormat::TableCellLeftBorderStyle,
         QTextFormat::TableCellLeftBorderBrush, QTextFormat::TableCellLeftPadding, "clpadt", "clpadft"},
        {"clbrdrb", QTextFormat::TableCellBottomBorder, QTextFormat::TableCellBottomBorderStyle,
         QTextFormat::TableCellBottomBorderBrush, QTextFormat::TableCellBottomPadding, "clpadb", "clpadfb"},
        {"clbrdrr", QTextFormat::TableCellRightBorder, QTextFormat::TableCellRightBorderStyle,
         QTextFormat::TableCellRightBorderBrush, QTextFormat::TableCellRightPadding, "clpadr", "clpadfr"},
    };

    for (const Slot& slot : rowSlots) {
        const QTextTableCellFormat cell = slot.cell.format().toTableCellFormat();
        if (slot.continuation)
            m_out.word("clvmrg");
        else if (slot.cell.rowSpan() > 1)
            m_out.word("clvmgf");
        switch (cell.verticalAlignment()) {
        case QTextCharFormat::AlignMiddle: m_out.word("clvertalc"); break;
        case QTextCharFormat::AlignBottom: m_out.word("clvertalb"); break;
        default: m_out.word("clvertalt"); break;
        }
        for (const Side& side : Sides) {
            if (cell.hasProperty(side.width)) {
                writeBorder(side.word, cell.doubleProperty(side.width),
                            cell.hasProperty(side.style) ? cell.intProperty(side.style) : tableStyle,
                            cell.hasProperty(side.brush) ? cell.brushProperty(side.brush)
                                                         : format.borderBrush());
            } else if (border > 0) {
                // Cells of a bordered table are framed by a thin line.
                writeBorder(side.word, 1, tableStyle, format.borderBrush());
            }
        }
        if (slot.shade.isValid())
            m_out.word("clcbpat", m_context.colors.indexOf(slot.shade));
        for (const Side& side : Sides) {
            if (cell.hasProperty(side.padding)) {
                m_out.word(side.paddingWord, qMax(0, PixelsToTwips(cell.doubleProperty(side.padding))));
                m_out.word(side.paddingUnit, 3);
            }
        }
        m_out.word("cellx", slot.right);
    }
}

} // namespace qm::engine
