/*
 * Writes the main document XML of a DOCX as a DocumentVisitor. write opens the document and body
 * elements, lets the walk call the begin and end callbacks below, and then appends the section
 * properties from the PageSetup. Each begin callback opens an element that its matching end
 * callback closes, so the calls must nest as the walk makes them. Run styles come from
 * ResolveRunStyle and the shared FontTable; external links are added once to DocxRelationships;
 * pictures go to DocxPictures, and tables, rows and cells go to the DocxTables helpers.
 */
#include "DocxBody.h"

#include "DocxPictures.h"
#include "DocxRelationships.h"
#include "DocxTables.h"
#include "engine/document/PageSetup.h"
#include "engine/output/ExportCopy.h"
#include "engine/output/FontTable.h"
#include "engine/output/RunStyle.h"

#include <QTextDocument>

namespace qm::engine {

using namespace Qt::StringLiterals;

namespace {

// Maps Qt's underline styles to w:u values; SingleUnderline and every style not listed become
// single.
QString underlineStyle(QTextCharFormat::UnderlineStyle style)
{
    switch (style) {
    case QTextCharFormat::DashUnderline: return u"dash"_s;
    case QTextCharFormat::DotLine: return u"dotted"_s;
    case QTextCharFormat::DashDotLine: return u"dotDash"_s;
    case QTextCharFormat::DashDotDotLine: return u"dotDotDash"_s;
    case QTextCharFormat::WaveUnderline: return u"wave"_s;
    default: return u"single"_s;
    }
}

} // namespace

DocxBody::DocxBody(const QTextDocument& document, FontTable& fonts, DocxRelationships& relationships,
                   DocxPictures& pictures, int defaultHalfPoints)
    : m_x(qsizetype(document.characterCount()) * 6 + 4096), m_fonts(fonts), m_relationships(relationships),
      m_pictures(pictures), m_defaultHalfPoints(defaultHalfPoints)
{
}

QByteArray DocxBody::write(DocumentWalk& walk, const PageSetup& page)
{
    m_x.start(u"w:document"_s);
    m_x.attr(u"xmlns:w"_s, docx::WordNs);
    m_x.attr(u"xmlns:r"_s, docx::RelationshipNs);
    m_x.attr(u"xmlns:wp"_s, u"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing"_s);
    m_x.attr(u"xmlns:a"_s, u"http://schemas.openxmlformats.org/drawingml/2006/main"_s);
    m_x.attr(u"xmlns:pic"_s, u"http://schemas.openxmlformats.org/drawingml/2006/picture"_s);
    m_x.start(u"w:body"_s);
    if (!walk.walk(*this))
        m_x.empty(u"w:p"_s); // the body ends with a paragraph
    // The section properties come after all body content. The header and footer distances are 720
    // twips, half an inch, and there is no gutter.
    m_x.start(u"w:sectPr"_s);
    m_x.empty(u"w:pgSz"_s);
    m_x.attr(u"w:w"_s, page.paperWidth);
    m_x.attr(u"w:h"_s, page.paperHeight);
    m_x.empty(u"w:pgMar"_s);
    m_x.attr(u"w:top"_s, page.marginTop);
    m_x.attr(u"w:right"_s, page.marginRight);
    m_x.attr(u"w:bottom"_s, page.marginBottom);
    m_x.attr(u"w:left"_s, page.marginLeft);
    m_x.attr(u"w:header"_s, 720);
    m_x.attr(u"w:footer"_s, 720);
    m_x.attr(u"w:gutter"_s, 0);
    m_x.end(); // sectPr
    m_x.end(); // body
    m_x.end(); // document
    return m_x.finish();
}

void DocxBody::beginParagraph(const Paragraph& paragraph)
{
    m_x.start(u"w:p"_s);
    writeParagraphProperties(paragraph);
}

void DocxBody::endParagraph(const Paragraph&) { m_x.end(); }

void DocxBody::writeParagraphProperties(const Paragraph& paragraph)
{
    static const QString Name = u"w:pPr"_s;
    // Every property below goes through pPr(). The paragraph mark's run properties at the end get
    // it as well, so that they land inside it.
    LazyElement pPr(m_x, Name);
    if (paragraph.keepLines)
        pPr().empty(u"w:keepLines"_s);
    if (paragraph.pageBreakBefore)
        pPr().empty(u"w:pageBreakBefore"_s);
    if (paragraph.item) {
        pPr().start(u"w:numPr"_s);
        pPr().val(u"w:ilvl"_s, paragraph.item->level);
        // The list's number plus one, so list 0 is written as numId 1.
        pPr().val(u"w:numId"_s, paragraph.item->list + 1);
        pPr().end();
    }
    if (paragraph.quote || paragraph.rule) {
        pPr().start(u"w:pBdr"_s);
        if (paragraph.quote) {
            // A reply quote: a bar at its left, as mail readers draw it.
            pPr().empty(u"w:left"_s);
            pPr().attr(u"w:val"_s, u"single"_s);
            // Border widths are in eighths of a point, and there are 20 twips to a point: for
            // example, 40 twips gives 16. The spacing is in whole points, capped at 31.
            pPr().attr(u"w:sz"_s, QuoteBarTwips * 8 / 20);
            pPr().attr(u"w:space"_s, qMin(31, paragraph.quoteBarSpace / 20));
            pPr().attr(u"w:color"_s, HexColor(QColor(QuoteBarColor)));
        }
        if (paragraph.rule) {
            // A rule across the whole text width: the bottom border of the paragraph.
            pPr().empty(u"w:bottom"_s);
            pPr().attr(u"w:val"_s, u"single"_s);
            pPr().attr(u"w:sz"_s, 6);
            pPr().attr(u"w:space"_s, 1);
            pPr().attr(u"w:color"_s, u"auto"_s);
        }
        pPr().end();
    }
    if (paragraph.shade)
        pPr().shading(*paragraph.shade);
    if (paragraph.rightToLeft)
        pPr().empty(u"w:bidi"_s);

    const LineSpacing& line = paragraph.line;
    // No spacing element for single spacing with nothing before or after.
    if (paragraph.before > 0 || paragraph.after > 0 || line.rule != LineSpacing::Single) {
        pPr().empty(u"w:spacing"_s);
        if (paragraph.before > 0)
            pPr().attr(u"w:before"_s, paragraph.before);
        if (paragraph.after > 0)
            pPr().attr(u"w:after"_s, paragraph.after);
        switch (line.rule) {
        case LineSpacing::Proportional:
            // Proportional spacing is clamped to at least 1; exact and at-least values are written
            // unchanged.
            pPr().attr(u"w:line"_s, qBound(1, line.value, 31680));
            pPr().attr(u"w:lineRule"_s, u"auto"_s);
            break;
        case LineSpacing::Exact:
            pPr().attr(u"w:line"_s, line.value);
            pPr().attr(u"w:lineRule"_s, u"exact"_s);
            break;
        case LineSpacing::AtLeast:
            pPr().attr(u"w:line"_s, line.value);
            pPr().attr(u"w:lineRule"_s, u"atLeast"_s);
            break;
        case LineSpacing::Single: break;
        }
    }
    if (paragraph.left != 0 || paragraph.right != 0 || paragraph.first != 0) {
        pPr().empty(u"w:ind"_s);
        if (paragraph.left != 0)
            pPr().attr(u"w:left"_s, paragraph.left);
        if (paragraph.right != 0)
            pPr().attr(u"w:right"_s, paragraph.right);
        // A negative first-line indent becomes a hanging indent of its size: -360 gives hanging
        // 360.
        if (paragraph.first > 0)
            pPr().attr(u"w:firstLine"_s, paragraph.first);
        else if (paragraph.first < 0)
            pPr().attr(u"w:hanging"_s, -paragraph.first);
    }
    // Left alignment writes nothing.
    switch (paragraph.alignment) {
    case Alignment::Center: pPr().val(u"w:jc"_s, u"center"_s); break;
    case Alignment::Justify: pPr().val(u"w:jc"_s, u"both"_s); break;
    case Alignment::Right: pPr().val(u"w:jc"_s, u"right"_s); break;
    case Alignment::Left: break;
    }
    // The block's own character format styles the paragraph mark, and passing pPr lets the run
    // properties go inside it.
    writeRunProperties(paragraph.block.charFormat(), paragraph.flow, &pPr); // the paragraph mark
}

bool DocxBody::beginLink(const Paragraph&, const QString& href)
{
    // Links within the document stay text, as in the RTF.
    const QString target = SafeLinkTarget(href);
    // Returns false without opening any element for an empty target or one within the document;
    // only a true return leaves a w:hyperlink open for endLink to close.
    if (target.isEmpty() || target.startsWith(u'#'))
        return false;
    // Each distinct target gets one relationship, and repeated links reuse its id.
    auto found = m_links.constFind(target);
    if (found == m_links.constEnd())
        found = m_links.insert(target, m_relationships.add(docx::RelationshipTypes + u"hyperlink"_s, target, true));
    m_x.start(u"w:hyperlink"_s);
    m_x.attr(u"r:id"_s, *found);
    return true;
}

void DocxBody::endLink(const Paragraph&) { m_x.end(); }

void DocxBody::run(const Paragraph& paragraph, const QTextFragment& fragment, const QTextCharFormat& format)
{
    m_x.start(u"w:r"_s);
    writeRunProperties(format, paragraph.flow);
    writeRunText(fragment.text());
    m_x.end();
}

void DocxBody::writeRunText(QStringView text)
{
    qsizetype start = 0;
    // Writes the text from start up to end as one w:t. Leading, trailing or doubled spaces need
    // xml:space="preserve" so that readers keep them.
    const auto flush = [&](qsizetype end) {
        if (end <= start)
            return;
        const QStringView piece = text.mid(start, end - start);
        m_x.start(u"w:t"_s);
        if (piece.front() == u' ' || piece.back() == u' ' || piece.contains(u"  "))
            m_x.attr(u"xml:space"_s, u"preserve"_s);
        m_x.characters(piece);
        m_x.end();
    };
    // Tabs become w:tab, line and paragraph separators, newlines and carriage returns become w:br,
    // and object replacement characters are dropped. Each of these ends the text piece before it:
    // "a\tb" gives a, a tab, then b.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\t') {
            flush(i);
            m_x.empty(u"w:tab"_s);
        } else if (c == QChar::LineSeparator || c == QChar::ParagraphSeparator || c == u'\n' || c == u'\r') {
            flush(i);
            m_x.empty(u"w:br"_s);
        } else if (c == QChar::ObjectReplacementCharacter) {
            flush(i);
        } else {
            continue;
        }
        start = i + 1;
    }
    flush(text.size());
}

void DocxBody::writeRunProperties(const QTextCharFormat& format, const TextFlow& flow, LazyElement* parent)
{
    const RunStyle style = ResolveRunStyle(format, flow.shade, m_fonts, m_defaultHalfPoints);
    const bool script = style.vertical != QTextCharFormat::AlignNormal;
    // A run with nothing that differs from the defaults writes no rPr at all, and does not open
    // the parent either.
    if (style.font == 0 && !style.bold && !style.italic && style.caps == QFont::MixedCase && !style.strike &&
        !style.color && style.halfPoints == m_defaultHalfPoints && style.underline == QTextCharFormat::NoUnderline &&
        !style.shade && !script)
        return;
    // The parent's properties element is opened only now, once there is something to put in it.
    if (parent)
        (*parent)();

    m_x.start(u"w:rPr"_s);
    if (style.font != 0) {
        m_x.empty(u"w:rFonts"_s);
        const QString& name = m_fonts.name(style.font);
        m_x.attr(u"w:ascii"_s, name);
        m_x.attr(u"w:hAnsi"_s, name);
        m_x.attr(u"w:cs"_s, name);
    }
    if (style.bold)
        m_x.empty(u"w:b"_s);
    if (style.italic)
        m_x.empty(u"w:i"_s);
    if (style.caps == QFont::AllUppercase)
        m_x.empty(u"w:caps"_s);
    else if (style.caps == QFont::SmallCaps)
        m_x.empty(u"w:smallCaps"_s);
    if (style.strike)
        m_x.empty(u"w:strike"_s);
    if (style.color)
        m_x.val(u"w:color"_s, HexColor(*style.color));
    // The size is written only when it differs from the default, once for ordinary text and once
    // for complex script text.
    if (style.halfPoints != m_defaultHalfPoints) {
        m_x.val(u"w:sz"_s, style.halfPoints);
        m_x.val(u"w:szCs"_s, style.halfPoints);
    }
    if (style.underline != QTextCharFormat::NoUnderline)
        m_x.val(u"w:u"_s, underlineStyle(style.underline));
    if (style.shade)
        m_x.shading(*style.shade);
    if (script)
        m_x.val(u"w:vertAlign"_s,
                style.vertical == QTextCharFormat::AlignSuperScript ? u"superscript"_s : u"subscript"_s);
    m_x.end();
}

void DocxBody::picture(const Paragraph& paragraph, const QTextFragment&, const QTextImageFormat& image)
{
    // The width is at least 1 even for a flow with no width.
    if (m_pictures.write(m_x, image, qMax(1, paragraph.flow.width)))
        return;
    // A picture that cannot be read shows its alternative text.
    const QString alt = image.property(QTextFormat::ImageAltText).toString();
    if (!alt.isEmpty()) {
        m_x.start(u"w:r"_s);
        writeRunText(alt);
        m_x.end();
    }
}

void DocxBody::beginTable(const Table& table) { StartDocxTable(m_x, table); }

void DocxBody::endTable(const Table&) { m_x.end(); }

void DocxBody::beginRow(const Table& table, int row, const QList<TableSlot>&) { StartDocxRow(m_x, table, row); }

void DocxBody::endRow(const Table&, int, const QList<TableSlot>&) { m_x.end(); }

void DocxBody::beginCell(const Table& table, const TableSlot& slot, const TextFlow&)
{
    StartDocxCell(m_x, table, slot);
}

// A cell that ends with a table gets an empty paragraph after it.
void DocxBody::endCell(const Table&, const TableSlot&, bool endsWithParagraph)
{
    // Every cell ends with a paragraph, also one that ends with a table.
    if (!endsWithParagraph)
        m_x.empty(u"w:p"_s);
    m_x.end(); // tc
}

} // namespace qm::engine
