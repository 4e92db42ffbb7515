/*
 * Turns the document walk's callbacks into RTF body text on an RtfOutput. Each paragraph opens
 * with \pard\plain and its table markers, then its format; runs and pictures follow in their own
 * groups, and the paragraph mark comes last with the block's character format. Tables go out row
 * by row: top-level rows put their \trowd definition before their cells, nested rows after them
 * inside \nesttableprops. Colours met on the way are numbered by the shared RtfColorTable, and
 * those numbers are only final once the whole body has been written.
 */
#include "RtfBodyWriter.h"

#include "RtfColorTable.h"
#include "RtfLinks.h"
#include "RtfListTable.h"
#include "RtfOutput.h"
#include "RtfPicture.h"
#include "engine/document/Units.h"
#include "engine/output/RunStyle.h"

namespace qm::engine {

namespace {

// The RTF border-style word for a QTextFrameFormat border style; any style not listed, solid
// included, becomes \brdrs.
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

} // namespace

RtfBodyWriter::RtfBodyWriter(RtfOutput& out, FontTable& fonts, RtfColorTable& colors, const ListNumbering& lists,
                             const ResourceLookup& resources, int defaultHalfPoints)
    : m_out(out), m_fonts(fonts), m_colors(colors), m_lists(lists), m_pictures(resources),
      m_defaultHalfPoints(defaultHalfPoints)
{
}

// \pard\plain clears paragraph and character formatting so nothing carries over from the paragraph
// before; table membership follows, e.g. depth 1 gives \intbl and depth 3 gives \intbl\itap3,
// while depth 0 is text outside any table.
void RtfBodyWriter::writeParagraphStart(int depth)
{
    m_out.word("pard");
    m_out.word("plain");
    if (depth > 0) {
        m_out.word("intbl");
        if (depth > 1)
            m_out.word("itap", depth);
    }
    // \plain brings the size back to RTF's default of 24 half-points (12 pt), so only another
    // default needs \fs, e.g. 22 writes \fs22.
    if (m_defaultHalfPoints != 24)
        m_out.word("fs", m_defaultHalfPoints);
}

void RtfBodyWriter::beginParagraph(const Paragraph& paragraph)
{
    writeParagraphStart(paragraph.flow.depth);
    writeParagraphFormat(paragraph);
}

void RtfBodyWriter::endParagraph(const Paragraph& paragraph)
{
    writeCharFormat(paragraph.block.charFormat(), paragraph.flow); // the paragraph mark
    // A cell's last paragraph ends with the cell mark instead of \par, so endCell adds nothing for
    // it; the document's last paragraph gets no mark at all.
    switch (paragraph.end) {
    case ParagraphEnd::Paragraph: m_out.word("par"); break;
    case ParagraphEnd::Cell: m_out.word(paragraph.flow.depth > 1 ? "nestcell" : "cell"); break;
    case ParagraphEnd::Document: break;
    }
    m_out.newline();
}

void RtfBodyWriter::endCell(const Table& table, const TableSlot&, bool endsWithParagraph)
{
    // Every cell ends with \cell, also one that ends with a table or that a
    // cell above covers.
    if (endsWithParagraph)
        return;
    // A cell without a closing paragraph still needs a paragraph to hold its cell mark, so an
    // empty one is opened at the table's depth.
    writeParagraphStart(table.depth);
    m_out.word(table.depth > 1 ? "nestcell" : "cell");
    m_out.newline();
}

void RtfBodyWriter::writeParagraphFormat(const Paragraph& paragraph)
{
    // Left is the default after \pard and writes nothing.
    switch (paragraph.alignment) {
    case Alignment::Center: m_out.word("qc"); break;
    case Alignment::Justify: m_out.word("qj"); break;
    case Alignment::Right: m_out.word("qr"); break;
    case Alignment::Left: break;
    }
    if (paragraph.rightToLeft)
        m_out.word("rtlpar");
    // Indents and spacing are written only when set, since \pard has cleared them; the first-line
    // indent may be negative for a hanging line.
    if (paragraph.first != 0)
        m_out.word("fi", paragraph.first);
    if (paragraph.left != 0)
        m_out.word("li", paragraph.left);
    if (paragraph.right != 0)
        m_out.word("ri", paragraph.right);
    if (paragraph.before > 0)
        m_out.word("sb", paragraph.before);
    if (paragraph.after > 0)
        m_out.word("sa", paragraph.after);
    // RTF reads \sl with \slmult1 as 240ths of a line (360 is one and a half lines), clamped here
    // to 1..32767; Exact writes a negative \sl, which RTF takes as exactly that height, AtLeast a
    // positive one, and Single nothing.
    switch (paragraph.line.rule) {
    case LineSpacing::Proportional:
        m_out.word("sl", qBound(1, paragraph.line.value, 32767));
        m_out.word("slmult", 1);
        break;
    case LineSpacing::Exact:
        m_out.word("sl", -paragraph.line.value);
        m_out.word("slmult", 0);
        break;
    case LineSpacing::AtLeast:
        m_out.word("sl", paragraph.line.value);
        m_out.word("slmult", 0);
        break;
    case LineSpacing::Single: break;
    }
    if (paragraph.shade)
        m_out.word("cbpat", m_colors.indexOf(*paragraph.shade));
    if (paragraph.pageBreakBefore)
        m_out.word("pagebb");
    if (paragraph.keepLines)
        m_out.word("keep");
    // A quotation shows as a left border bar of fixed width and colour, set off from the text by
    // the paragraph's own bar space.
    if (paragraph.quote) {
        m_out.word("brdrl");
        m_out.word("brdrs");
        m_out.word("brdrw", QuoteBarTwips);
        m_out.word("brsp", paragraph.quoteBarSpace);
        m_out.word("brdrcf", m_colors.indexOf(QColor(QuoteBarColor)));
    }
    if (paragraph.rule) {
        // A rule across the whole text width: the bottom border of an empty paragraph.
        m_out.word("brdrb");
        m_out.word("brdrs");
        // A 0.75 pt line (15 twips) placed 20 twips from the paragraph.
        m_out.word("brdrw", 15);
        m_out.word("brsp", 20);
    }
    if (const std::optional<ListItem>& item = paragraph.item) {
        // \ls counts from 1 while item->list counts from 0, matching the override numbers
        // WriteListTable hands out: the first list is \ls1. The {\pntext} group carries the item's
        // number and a tab as plain text.
        m_out.word("ls", item->list + 1);
        m_out.word("ilvl", item->level);
        m_out.open();
        m_out.word("pntext");
        m_out.text(RtfItemText(m_lists.lists()[item->list], item->number));
        m_out.word("tab");
        m_out.close();
    }
}

// Opens a HYPERLINK field and leaves its result group open for the runs of the link text, which
// endLink closes. When HyperlinkTarget refuses the address, nothing is written and false is
// returned.
bool RtfBodyWriter::beginLink(const Paragraph&, const QString& href)
{
    const QByteArray target = HyperlinkTarget(href);
    if (target.isEmpty())
        return false;
    // The target is percent-encoded: nothing in it can end the quotes.
    m_out.raw("{\\field{\\*\\fldinst{HYPERLINK \"");
    m_out.raw(target);
    m_out.raw("\"}}{\\fldrslt{");
    return true;
}

// Closes, in order, the inner brace after \fldrslt, the \fldrslt group and the \field group that
// beginLink opened.
void RtfBodyWriter::endLink(const Paragraph&) { m_out.raw("}}}"); }

void RtfBodyWriter::run(const Paragraph& paragraph, const QTextFragment& fragment, const QTextCharFormat& format)
{
    // Each run sits in its own group, so its character format ends with it and the next run starts
    // again from the paragraph's \plain state.
    m_out.open();
    writeCharFormat(format, paragraph.flow);
    m_out.text(fragment.text());
    m_out.close();
}

// Resolves the run's style from the format, the flow's shade, the font table and the default size,
// then writes only what differs from the \plain state: font 0, the default size and unset flags
// are left out.
void RtfBodyWriter::writeCharFormat(const QTextCharFormat& format, const TextFlow& flow)
{
    const RunStyle style = ResolveRunStyle(format, flow.shade, m_fonts, m_defaultHalfPoints);
    if (style.font != 0)
        m_out.word("f", style.font);
    if (style.halfPoints != m_defaultHalfPoints)
        m_out.word("fs", style.halfPoints);
    if (style.bold)
        m_out.word("b");
    if (style.italic)
        m_out.word("i");
    if (style.underline != QTextCharFormat::NoUnderline)
        m_out.word(underlineWord(style.underline));
    if (style.strike)
        m_out.word("strike");
    if (style.caps == QFont::AllUppercase)
        m_out.word("caps");
    else if (style.caps == QFont::SmallCaps)
        m_out.word("scaps");
    if (style.color)
        m_out.word("cf", m_colors.indexOf(*style.color));
    if (style.shade)
        m_out.word("chcbpat", m_colors.indexOf(*style.shade));
    if (style.vertical == QTextCharFormat::AlignSuperScript)
        m_out.word("super");
    else if (style.vertical == QTextCharFormat::AlignSubScript)
        m_out.word("sub");
}

void RtfBodyWriter::picture(const Paragraph& paragraph, const QTextFragment&, const QTextImageFormat& image)
{
    // A picture whose data has kind None falls back to its alt text in a plain group, or to
    // nothing when it has none.
    const PictureData& picture = m_pictures[m_pictures.indexOf(image.name())];
    if (picture.kind == PictureData::None) {
        const QString alt = image.property(QTextFormat::ImageAltText).toString();
        if (!alt.isEmpty()) {
            m_out.open();
            m_out.text(alt);
            m_out.close();
        }
        return;
    }
    // The size is worked out against the flow's width, raised to at least 1 so that a zero-width
    // flow still gives a size.
    WritePicture(m_out, picture, PictureSizeTwips(image, picture.pixels, qMax(1, paragraph.flow.width)));
}

void RtfBodyWriter::beginRow(const Table& table, int row, const QList<TableSlot>& rowSlots)
{
    // Top-level rows put \trowd and their cell definitions before their cells; nested rows write
    // theirs in endRow instead.
    if (table.depth == 1)
        writeRowDefinition(table, row, rowSlots);
}

void RtfBodyWriter::endRow(const Table& table, int row, const QList<TableSlot>& rowSlots)
{
    if (table.depth == 1) {
        // A top-level row simply ends with \row.
        m_out.word("row");
        m_out.newline();
        return;
    }
    // Rows of nested tables carry their properties at their end.
    m_out.open();
    m_out.word("*");
    m_out.word("nesttableprops");
    writeRowDefinition(table, row, rowSlots);
    m_out.word("nestrow");
    m_out.close();
    // Readers that handle nested tables skip the \nonesttables group; other readers see a
    // paragraph mark that ends the row's line.
    m_out.open();
    m_out.word("nonesttables");
    m_out.word("par");
    m_out.close();
    m_out.newline();
}

void RtfBodyWriter::writeBorder(const char* side, qreal widthPixels, int style, const QBrush& brush)
{
    // Zero, negative or NaN widths and the None style write nothing; the negated comparison is
    // what catches NaN.
    if (!(widthPixels > 0) || style == QTextFrameFormat::BorderStyle_None)
        return;
    m_out.word(side);
    m_out.word(borderStyleWord(style));
    // The width is clamped to 1..75 twips, the range of \brdrw.
    m_out.word("brdrw", qBound(1, PixelsToTwips(widthPixels), 75));
    // Without a visible brush no colour is named and the reader uses its own.
    if (IsVisibleBrush(brush))
        m_out.word("brdrcf", m_colors.indexOf(brush.color()));
}

void RtfBodyWriter::writeRowDefinition(const Table& table, int row, const QList<TableSlot>& rowSlots)
{
    const QTextTableFormat& format = table.format;
    const TableLayout& layout = table.layout;
    // \trowd resets all row properties, so every row repeats its full definition, with \irow
    // giving its index.
    m_out.word("trowd");
    m_out.word("irow", row);
    m_out.word("trgaph", layout.padding);
    m_out.word("trleft", layout.left);
    // Every cell gets the layout padding on all four sides, each with the unit value 3 (twips).
    for (const char* side : {"trpaddl", "trpaddt", "trpaddb", "trpaddr"})
        m_out.word(side, layout.padding);
    for (const char* side : {"trpaddfl", "trpaddft", "trpaddfb", "trpaddfr"})
        m_out.word(side, 3);
    // The space between cells: half of it on each side of a cell.
    if (const int spacing = PixelsToTwips(format.cellSpacing()) / 2; spacing > 0) {
        // If the spacing comes to 40 twips, each side of a cell gets 20.
        for (const char* side : {"trspdl", "trspdt", "trspdb", "trspdr"})
            m_out.word(side, spacing);
        for (const char* side : {"trspdfl", "trspdft", "trspdfb", "trspdfr"})
            m_out.word(side, 3);
    }
    // Only the horizontal part of the alignment counts; left is the default and writes nothing.
    const Qt::Alignment alignment = format.alignment() & Qt::AlignHorizontal_Mask;
    if (alignment & Qt::AlignHCenter)
        m_out.word("trqc");
    else if (alignment & Qt::AlignRight)
        m_out.word("trqr");
    // Rows before the header-row count are marked \trhdr, the rows a reader repeats at the top of
    // each page.
    if (row < format.headerRowCount())
        m_out.word("trhdr");
    const qreal border = format.border();
    const int tableStyle = format.borderStyle();
    // The table's own border goes on all four outer sides with its style and brush.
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

    // Each slot's properties come before its \cellx, which ends that cell's definition, so the
    // slots are written in their order in the row.
    for (const TableSlot& slot : rowSlots) {
        const QTextTableCellFormat cell = slot.cell.format().toTableCellFormat();
        // A cell covered by a rowspan above is written as \clvmrg so the reader merges it upward;
        // the top cell of a span over two or more rows gets \clvmgf.
        if (slot.continuation)
            m_out.word("clvmrg");
        else if (slot.cell.rowSpan() > 1)
            m_out.word("clvmgf");
        // Any vertical alignment other than middle or bottom is written as top.
        switch (cell.verticalAlignment()) {
        case QTextCharFormat::AlignMiddle: m_out.word("clvertalc"); break;
        case QTextCharFormat::AlignBottom: m_out.word("clvertalb"); break;
        default: m_out.word("clvertalt"); break;
        }
        for (const Side& side : Sides) {
            // A side with its own width keeps its own style and brush where they are set, and
            // takes the table's where they are not.
            if (cell.hasProperty(side.width)) {
                writeBorder(side.word, cell.doubleProperty(side.width),
                            cell.hasProperty(side.style) ? cell.intProperty(side.style) : tableStyle,
                            cell.hasProperty(side.brush) ? cell.brushProperty(side.brush) : format.borderBrush());
            } else if (border > 0) {
                // Cells of a bordered table are framed by a thin line.
                writeBorder(side.word, 1, tableStyle, format.borderBrush());
            }
        }
        // The slot's shade, when valid, fills the cell's background.
        if (slot.shade.isValid())
            m_out.word("clcbpat", m_colors.indexOf(slot.shade));
        for (const Side& side : Sides) {
            if (cell.hasProperty(side.padding)) {
                // Negative padding is clamped to 0 twips.
                m_out.word(side.paddingWord, qMax(0, PixelsToTwips(cell.doubleProperty(side.padding))));
                m_out.word(side.paddingUnit, 3);
            }
        }
        // \cellx takes the cell's right edge, here slot.right.
        m_out.word("cellx", slot.right);
    }
}

} // namespace qm::engine
