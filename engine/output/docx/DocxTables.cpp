/*
 * Writes the opening of WordprocessingML tables from a table's precomputed layout. StartDocxTable
 * emits <w:tbl> with its properties and column grid, StartDocxRow opens each <w:tr>, and
 * StartDocxCell opens each <w:tc> with width, spans, borders, shading, padding and vertical
 * alignment. Each one leaves its element open, so the caller nests them as table, rows, then
 * cells, writes the content and closes them. Table and cell borders both go through one helper
 * that turns Qt frame border styles and pixel widths into Word's names and sizes.
 */
#include "DocxTables.h"

#include "DocxXml.h"
#include "engine/document/Units.h"
#include "engine/output/DocumentWalk.h"
#include "engine/output/RunStyle.h"

namespace qm::engine {

using namespace Qt::StringLiterals;

namespace {

// Maps a QTextFrameFormat border style to a border's w:val name; groove and ridge become Word's
// engraved and embossed lines.
QString borderStyle(int style)
{
    switch (style) {
    case QTextFrameFormat::BorderStyle_Dotted: return u"dotted"_s;
    case QTextFrameFormat::BorderStyle_Dashed: return u"dashed"_s;
    case QTextFrameFormat::BorderStyle_Double: return u"double"_s;
    case QTextFrameFormat::BorderStyle_DotDash: return u"dotDash"_s;
    case QTextFrameFormat::BorderStyle_DotDotDash: return u"dotDotDash"_s;
    case QTextFrameFormat::BorderStyle_Groove: return u"threeDEngrave"_s;
    case QTextFrameFormat::BorderStyle_Ridge: return u"threeDEmboss"_s;
    default: return u"single"_s; // inset and outset look best as a plain line
    }
}

// Writes one empty border element named side. A width that is zero, negative or NaN (the negated
// test catches NaN), or a style of none, writes w:val="nil", which removes the border. Otherwise
// the size is pixels times six, clamped to 2..96: 1 px gives 6, 0.2 px gives 2, and 20 px would
// give 120 but is cut to 96. An invisible brush writes the colour as auto.
void writeBorder(DocxXml& x, const QString& side, qreal widthPixels, int style, const QBrush& brush)
{
    x.empty(side);
    if (!(widthPixels > 0) || style == QTextFrameFormat::BorderStyle_None) {
        x.attr(u"w:val"_s, u"nil"_s);
        return;
    }
    x.attr(u"w:val"_s, borderStyle(style));
    // eighths of a point; a CSS pixel is three quarters of a point
    x.attr(u"w:sz"_s, qBound(2, qRound(widthPixels * 6), 96));
    x.attr(u"w:color"_s, IsVisibleBrush(brush) ? HexColor(brush.color()) : u"auto"_s);
}

} // namespace

void StartDocxTable(DocxXml& x, const Table& table)
{
    const QTextTableFormat& format = table.format;
    const TableLayout& layout = table.layout;
    const qreal border = format.border();
    const int tableStyle = format.borderStyle();

    // The children of tblPr come in the order the schema's sequence fixes: width, justification,
    // cell spacing, indent, borders, layout, cell margins.
    x.start(u"w:tbl"_s);
    x.start(u"w:tblPr"_s);
    x.empty(u"w:tblW"_s);
    x.attr(u"w:w"_s, layout.width());
    x.attr(u"w:type"_s, u"dxa"_s);
    // Only the horizontal part of the alignment counts; left, or no alignment, writes no w:jc and
    // keeps the default.
    const Qt::Alignment alignment = format.alignment() & Qt::AlignHorizontal_Mask;
    if (alignment & Qt::AlignHCenter)
        x.val(u"w:jc"_s, u"center"_s);
    else if (alignment & Qt::AlignRight)
        x.val(u"w:jc"_s, u"right"_s);
    // The space between cells: half of it on each side of a cell.
    if (const int spacing = PixelsToTwips(format.cellSpacing()) / 2; spacing > 0) {
        x.empty(u"w:tblCellSpacing"_s);
        x.attr(u"w:w"_s, spacing);
        x.attr(u"w:type"_s, u"dxa"_s);
    }
    // The indent moves the whole table to the layout's left offset; dxa values are twentieths of a
    // point.
    x.empty(u"w:tblInd"_s);
    x.attr(u"w:w"_s, layout.left);
    x.attr(u"w:type"_s, u"dxa"_s);
    // Borders are written only for a positive width with a visible style; without tblBorders the
    // cells show only what StartDocxCell gives them.
    if (border > 0 && tableStyle != QTextFrameFormat::BorderStyle_None) {
        // The table's own border around it; its cells framed by a thin line.
        x.start(u"w:tblBorders"_s);
        for (const QString& side : {u"w:top"_s, u"w:left"_s, u"w:bottom"_s, u"w:right"_s})
            writeBorder(x, side, border, tableStyle, format.borderBrush());
        // Inside lines are always 1 px, which writeBorder writes as size 6, whatever the outer
        // width.
        for (const QString& side : {u"w:insideH"_s, u"w:insideV"_s})
            writeBorder(x, side, 1, tableStyle, format.borderBrush());
        x.end();
    }
    // A fixed layout makes the reader keep the grid and cell widths given here instead of fitting
    // columns to their content.
    x.empty(u"w:tblLayout"_s);
    x.attr(u"w:type"_s, u"fixed"_s);
    x.start(u"w:tblCellMar"_s);
    for (const QString& side : {u"w:top"_s, u"w:left"_s, u"w:bottom"_s, u"w:right"_s}) {
        x.empty(side);
        x.attr(u"w:w"_s, layout.padding);
        x.attr(u"w:type"_s, u"dxa"_s);
    }
    x.end(); // tblCellMar
    x.end(); // tblPr
    x.start(u"w:tblGrid"_s);
    // One gridCol per layout column; a cell's w:gridSpan counts these columns.
    for (const int width : layout.columns) {
        x.empty(u"w:gridCol"_s);
        x.attr(u"w:w"_s, width);
    }
    x.end();
}

void StartDocxRow(DocxXml& x, const Table& table, int row)
{
    x.start(u"w:tr"_s);
    // Rows below the format's header row count are marked as header rows, which a reader repeats
    // at the top of each page the table runs onto.
    if (row < table.format.headerRowCount()) {
        x.start(u"w:trPr"_s);
        x.empty(u"w:tblHeader"_s);
        x.end();
    }
}

void StartDocxCell(DocxXml& x, const Table& table, const TableSlot& slot)
{
    struct Side {
        QString name;
        QTextFormat::Property width, style, brush, padding;
    };
    static const Side Sides[4] = {
        {u"w:top"_s, QTextFormat::TableCellTopBorder, QTextFormat::TableCellTopBorderStyle,
         QTextFormat::TableCellTopBorderBrush, QTextFormat::TableCellTopPadding},
        {u"w:left"_s, QTextFormat::TableCellLeftBorder, QTextFormat::TableCellLeftBorderStyle,
         QTextFormat::TableCellLeftBorderBrush, QTextFormat::TableCellLeftPadding},
        {u"w:bottom"_s, QTextFormat::TableCellBottomBorder, QTextFormat::TableCellBottomBorderStyle,
         QTextFormat::TableCellBottomBorderBrush, QTextFormat::TableCellBottomPadding},
        {u"w:right"_s, QTextFormat::TableCellRightBorder, QTextFormat::TableCellRightBorderStyle,
         QTextFormat::TableCellRightBorderBrush, QTextFormat::TableCellRightPadding},
    };

    const QTextTableCellFormat cell = slot.cell.format().toTableCellFormat();
    x.start(u"w:tc"_s);
    x.start(u"w:tcPr"_s);
    x.empty(u"w:tcW"_s);
    x.attr(u"w:w"_s, slot.width);
    x.attr(u"w:type"_s, u"dxa"_s);
    if (slot.cell.columnSpan() > 1)
        x.val(u"w:gridSpan"_s, slot.cell.columnSpan());
    // A slot below the first row of a vertical merge continues it with a bare vMerge, and the
    // merge's first cell starts it with restart; a cell spanning one row gets neither.
    if (slot.continuation)
        x.empty(u"w:vMerge"_s);
    else if (slot.cell.rowSpan() > 1)
        x.val(u"w:vMerge"_s, u"restart"_s);
    {
        // Static because LazyElement keeps a reference to its name: a temporary would be gone
        // before the element is opened.
        static const QString Name = u"w:tcBorders"_s;
        LazyElement borders(x, Name);
        // Only sides whose width the cell sets get a border, with style and brush falling back to
        // the table's; the first such side opens tcBorders, so a cell with none writes no empty
        // element.
        for (const Side& side : Sides) {
            if (!cell.hasProperty(side.width))
                continue;
            borders();
            writeBorder(x, side.name, cell.doubleProperty(side.width),
                        cell.hasProperty(side.style) ? cell.intProperty(side.style) : table.format.borderStyle(),
                        cell.hasProperty(side.brush) ? cell.brushProperty(side.brush) : table.format.borderBrush());
        }
    }
    if (slot.shade.isValid())
        x.shading(slot.shade);
    {
        static const QString Name = u"w:tcMar"_s;
        LazyElement margins(x, Name);
        // Padding is converted from pixels and clamped at zero; as with borders, tcMar appears
        // only when some side sets a padding.
        for (const Side& side : Sides) {
            if (!cell.hasProperty(side.padding))
                continue;
            margins().empty(side.name);
            x.attr(u"w:w"_s, qMax(0, PixelsToTwips(cell.doubleProperty(side.padding))));
            x.attr(u"w:type"_s, u"dxa"_s);
        }
    }
    // Top, or any other value, writes nothing and keeps the default top alignment.
    switch (cell.verticalAlignment()) {
    case QTextCharFormat::AlignMiddle: x.val(u"w:vAlign"_s, u"center"_s); break;
    case QTextCharFormat::AlignBottom: x.val(u"w:vAlign"_s, u"bottom"_s); break;
    default: break;
    }
    x.end(); // tcPr
}

} // namespace qm::engine
