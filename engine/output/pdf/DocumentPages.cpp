// One rendered document painted onto the pages of a PDF canvas, as the PDF
// writer and the combined document of many messages both need it: pictures
// prepared (a JPEG as it is), text laid out without shaping where it needs
// none, preformatted lines wrapped, long paragraphs cut for the layout, the
// page's text area as the document's page, and each page's links.
#include "DocumentPages.h"

#include "engine/output/ExportCopy.h"
#include "engine/output/LayoutResolution.h"

#include "support/Failure.h"

#include <QAbstractEventDispatcher>
#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextList>
#include <QTimerEvent>
#include <QUrl>

#include <cmath>

namespace qm::engine::pdf {

namespace {


// Whether PDF reads the JPEG as it is: baseline or progressive, grey or RGB.
bool jpegAsItIs(const QByteArray& bytes)
{
    if (!bytes.startsWith("\xFF\xD8\xFF"))
        return false;
    for (qsizetype at = 2; at + 9 < bytes.size();) {
        if (uchar(bytes[at]) != 0xFF)
            return false;
        const uchar marker = uchar(bytes[at + 1]);
        const int length = uchar(bytes[at + 2]) << 8 | uchar(bytes[at + 3]);
        if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
            const int components = uchar(bytes[at + 9]);
            return components == 1 || components == 3;
        }
        if (marker == 0xD9 || marker == 0xDA)
            return false;
        at += 2 + length;
    }
    return false;
}

// Every picture becomes a pixmap resource of the copy before it is painted, so
// the canvas sees each one under one key and writes it once; a JPEG goes in
// as its own bytes.
void preparePictures(QTextDocument& text, PdfCanvas& canvas)
{
    QSet<QString> seen;
    for (QTextBlock block = text.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (!format.isImageFormat())
                continue;
            const QString name = format.toImageFormat().name();
            if (seen.contains(name))
                continue;
            seen.insert(name);
            const QUrl url(name);
            const QVariant resource = text.resource(QTextDocument::ImageResource, url);
            if (resource.userType() != QMetaType::QByteArray)
                continue;
            const QByteArray bytes = resource.toByteArray();
            QBuffer buffer;
            buffer.setData(bytes);
            buffer.open(QIODevice::ReadOnly);
            QImageReader reader(&buffer);
            const QImage image = reader.read();
            if (image.isNull())
                continue;
            const QPixmap pixmap = QPixmap::fromImage(image);
            text.addResource(QTextDocument::ImageResource, url, pixmap);
            if (jpegAsItIs(bytes))
                canvas.passThroughJpeg(pixmap.cacheKey(), bytes);
        }
    }
}

// Text of the scripts whose glyphs are those of the character map is laid out
// without shaping and kerning: it costs a third less, and the canvas places
// each glyph exactly where the layout measured it. Paragraphs of other scripts
// keep their shaping.
void layOutWithoutShaping(QTextDocument& text)
{
    QFont font = text.defaultFont();
    font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::PreferNoShaping));
    font.setKerning(false);
    text.setDefaultFont(font);
    std::vector<std::pair<int, int>> shaped; // position and length of the fragments that need it
    for (QTextBlock block = text.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QString fragment = it.fragment().text();
            for (qsizetype i = 0; i < fragment.size(); ++i) {
                char32_t c = fragment[i].unicode();
                if (fragment[i].isHighSurrogate() && i + 1 < fragment.size())
                    c = QChar::surrogateToUcs4(fragment[i], fragment[i + 1]);
                if (!DrawnAsMapped(c)) {
                    shaped.emplace_back(it.fragment().position(), it.fragment().length());
                    break;
                }
            }
        }
    }
    QTextCharFormat shaping;
    shaping.setFontStyleStrategy(QFont::PreferDefault);
    shaping.setFontKerning(true);
    QTextCursor cursor(&text);
    cursor.beginEditBlock(); // no layout while it moves
    for (const auto& [position, length] : shaped) {
        cursor.setPosition(position);
        cursor.setPosition(position + length, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(shaping);
    }
    cursor.endEditBlock();
}

// Preformatted lines wrap at the edge of the text area, as in the RTF: on a
// page, a line that runs off it is lost to the reader.
void wrapPreformattedLines(QTextDocument& text)
{
    QTextCursor cursor(&text);
    cursor.beginEditBlock();
    for (QTextBlock block = text.begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        if (!format.nonBreakableLines())
            continue;
        format.setNonBreakableLines(false);
        cursor.setPosition(block.position());
        cursor.setBlockFormat(format);
    }
    cursor.endEditBlock();
}

// A paragraph is laid out and drawn line by line over all its lines for each
// page it is on, so a paragraph of a megabyte would take minutes: a long one
// goes to the layout in pieces of a bounded size, cut where a line may break,
// the pieces following each other without space between them.
void cutLongParagraphs(QTextDocument& text)
{
    constexpr int Piece = 2048;
    std::vector<QTextBlock> long_;
    for (QTextBlock block = text.begin(); block.isValid(); block = block.next())
        if (block.length() > 2 * Piece)
            long_.push_back(block);
    QTextCursor cursor(&text);
    cursor.beginEditBlock(); // a cursor that moves outside one lays its paragraph out
    for (const QTextBlock& block : long_) {
        const QString content = block.text();
        std::vector<int> cuts;
        for (int from = 0; content.size() - from > 2 * Piece;) {
            int cut = from + Piece;
            while (cut > from + Piece / 2 && !content[cut - 1].isSpace() && content[cut - 1].unicode() != 0x200B)
                --cut;
            if (cut <= from + Piece / 2)
                cut = content[from + Piece - 1].isHighSurrogate() ? from + Piece - 1 : from + Piece;
            cuts.push_back(cut);
            from = cut;
        }
        const QTextBlockFormat format = block.blockFormat();
        const int start = block.position();
        // From the last cut back, so that the earlier positions hold.
        for (auto it = cuts.rbegin(); it != cuts.rend(); ++it) {
            cursor.setPosition(start + *it);
            QTextBlockFormat piece = format;
            piece.setTopMargin(0);
            piece.setTextIndent(0);
            if (it != cuts.rbegin())
                piece.setBottomMargin(0);
            cursor.insertBlock(piece);
            if (QTextList* list = cursor.block().textList())
                list->remove(cursor.block());
        }
        QTextBlockFormat first = format;
        first.setBottomMargin(0);
        cursor.setPosition(start);
        cursor.setBlockFormat(first);
    }
    cursor.endEditBlock();
}

// Asked for its page count, Qt's layout lays the document out in steps of a
// thousand characters, and each step goes over every table of the document:
// a message of thousands of tables and pages would take minutes. The layout's
// own timer takes steps that double in size; it is driven here to the end
// without waiting for it, and the page count then has nothing left to do.
void layOutInLargeSteps(QAbstractTextDocumentLayout& layout, int characters)
{
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(layout.thread());
    if (!dispatcher)
        return;
    // Each step lays out a thousand characters at least; the bound only
    // guards against a layout that never stops its timer.
    for (int steps = characters / 1000 + 64; steps > 0; --steps) {
        const QList<QAbstractEventDispatcher::TimerInfo> timers = dispatcher->registeredTimers(&layout);
        if (timers.isEmpty())
            return;
        for (const QAbstractEventDispatcher::TimerInfo& timer : timers) {
            QTimerEvent event(timer.timerId);
            QCoreApplication::sendEvent(&layout, &event);
        }
    }
}

// The links of each page: the areas of their text on it.
QList<QList<PageLink>> pageLinks(QTextDocument& text, double pageHeight, int pages)
{
    QList<QList<PageLink>> links(pages);
    QAbstractTextDocumentLayout* layout = text.documentLayout();
    for (QTextBlock block = text.begin(); block.isValid(); block = block.next()) {
        const QTextLayout* lines = block.layout();
        if (!lines || lines->lineCount() == 0)
            continue;
        QRectF blockArea;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            const QString href = format.anchorHref();
            if (!format.isAnchor() || href.isEmpty() || href.startsWith(u'#'))
                continue;
            if (blockArea.isNull())
                blockArea = layout->blockBoundingRect(block);
            const int from = fragment.position() - block.position();
            const int to = from + fragment.length();
            for (int i = 0; i < lines->lineCount(); ++i) {
                const QTextLine line = lines->lineAt(i);
                const int start = std::max(from, line.textStart());
                const int end = std::min(to, line.textStart() + line.textLength());
                if (start >= end)
                    continue;
                const double x1 = line.cursorToX(start);
                const double x2 = line.cursorToX(end);
                QRectF area(std::min(x1, x2), line.y(), std::abs(x2 - x1), line.height());
                area.translate(blockArea.topLeft());
                const int page = std::clamp(int(std::floor(area.center().y() / pageHeight)), 0, pages - 1);
                links[page].append({area.translated(0, -page * pageHeight), href.toLatin1()});
            }
        }
    }
    return links;
}

} // namespace

PageGeometry PageGeometryOf(const PageSetup& page)
{
    constexpr double PointsPerTwip = 1.0 / 20;
    PageGeometry geometry;
    // Paper in whole points, as PDF files give A4 and Letter (595 x 842, 612 x 792).
    geometry.paper = QSizeF(std::round(page.paperWidth * PointsPerTwip), std::round(page.paperHeight * PointsPerTwip));
    geometry.textArea = QRectF(page.marginLeft * PointsPerTwip, page.marginTop * PointsPerTwip,
                               (page.paperWidth - page.marginLeft - page.marginRight) * PointsPerTwip,
                               (page.paperHeight - page.marginTop - page.marginBottom) * PointsPerTwip);
    geometry.dpi = LayoutDpi();
    if (geometry.textArea.width() <= 0 || geometry.textArea.height() <= 0)
        raise(err::PathFileAccess);
    return geometry;
}

QList<PageLink> PaintDocumentPages(const EngineDocument& document, PdfCanvas& canvas, const PageDecoration& decorate)
{
    ExportCopy copy(document);
    QTextDocument& text = copy.text();
    preparePictures(text, canvas);

    // The page's text area is the document's page: the layout moves lines, table
    // rows and pictures that would cross the bottom onto the next page. Glyphs
    // go where their advances put them, at any size, as the layout measured them.
    const QSizeF body(canvas.width(), canvas.height());
    text.setUseDesignMetrics(true);
    layOutWithoutShaping(text);
    wrapPreformattedLines(text);
    cutLongParagraphs(text);
    text.setDocumentMargin(0);
    text.setPageSize(body);
    QAbstractTextDocumentLayout* textLayout = text.documentLayout();
    layOutInLargeSteps(*textLayout, text.characterCount());
    const int pages = qMax(1, text.pageCount());
    const QList<QList<PageLink>> links = pageLinks(text, body.height(), pages);

    QPainter painter;
    if (!painter.begin(&canvas))
        raise(err::PathFileAccess);
    for (int index = 0; index < pages; ++index) {
        if (index > 0)
            canvas.endPage(links[index - 1]);
        const QRectF view(QPointF(0, index * body.height()), body);
        painter.save();
        painter.translate(0, -view.top());
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = view;
        context.palette.setColor(QPalette::Text, Qt::black);
        textLayout->draw(&painter, context);
        painter.restore();
        if (decorate)
            decorate(painter, index);
    }
    painter.end();
    return links[pages - 1];
}

} // namespace qm::engine::pdf
