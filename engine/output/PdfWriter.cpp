// PDF through Qt's PDF writer, from the same rendered document as the RTF: the
// RTF's paper and margins, text as text (selectable and searchable), links as
// link annotations, pictures at the size they have in the document.
#include "PdfWriter.h"
#include "ExportCopy.h"
#include "PdfInformation.h"

#include "support/Failure.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QScreen>

namespace qm::engine {

namespace {

// The resolution the document lays itself out in when it has no paint device
// (as Qt's own text layout reckons it), so that painting at it needs no scaling.
int layoutDpi()
{
    if (QCoreApplication::testAttribute(Qt::AA_Use96Dpi))
        return 96;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        return qMax(1, qRound(screen->logicalDotsPerInchY()));
    return 100;
}

QString xmlEscaped(const QString& text)
{
    QString escaped = text.toHtmlEscaped();
    // Control characters are not allowed in XML at all.
    escaped.removeIf([](QChar c) { return c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r'; });
    return escaped;
}

// The metadata stream: title, author, creator and date, the same as the
// document information dictionary.
QByteArray xmpMetadata(const DocumentInfo& info)
{
    QString xmp = QStringLiteral(
        "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'>\n"
        "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>\n"
        "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'>\n");
    if (!info.title.isEmpty())
        xmp += QStringLiteral("<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>%1</rdf:li></rdf:Alt></dc:title>\n")
                   .arg(xmlEscaped(info.title));
    if (!info.author.isEmpty())
        xmp += QStringLiteral("<dc:creator><rdf:Seq><rdf:li>%1</rdf:li></rdf:Seq></dc:creator>\n")
                   .arg(xmlEscaped(info.author));
    xmp += QStringLiteral("</rdf:Description>\n"
                          "<rdf:Description rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/'"
                          " xmlns:pdf='http://ns.adobe.com/pdf/1.3/'>\n"
                          "<xmp:CreatorTool>Quillmere</xmp:CreatorTool>\n");
    if (info.created.isValid())
        xmp += QStringLiteral("<xmp:CreateDate>%1</xmp:CreateDate>\n")
                   .arg(info.created.toOffsetFromUtc(info.created.offsetFromUtc()).toString(Qt::ISODate));
    if (!info.author.isEmpty())
        xmp += QStringLiteral("<pdf:Author>%1</pdf:Author>\n").arg(xmlEscaped(info.author));
    xmp += QStringLiteral("</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end='w'?>");
    return xmp.toUtf8();
}

} // namespace

void WritePdf(const EngineDocument& document, const WriteOptions& options, QIODevice& device)
{
    ExportCopy copy(document);
    QTextDocument& text = copy.text();
    const PageSetup& page = options.page;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter pdf(&buffer);
    const QString creator = QStringLiteral("Quillmere");
    pdf.setCreator(creator);
    pdf.setTitle(document.info.title);
    pdf.setDocumentXmpMetadata(xmpMetadata(document.info));
    const int dpi = layoutDpi();
    pdf.setResolution(dpi);
    constexpr double PointsPerTwip = 1.0 / 20;
    const QPageLayout layout(QPageSize(QSizeF(page.paperWidth * PointsPerTwip, page.paperHeight * PointsPerTwip),
                                       QPageSize::Point),
                             QPageLayout::Portrait,
                             QMarginsF(page.marginLeft * PointsPerTwip, page.marginTop * PointsPerTwip,
                                       page.marginRight * PointsPerTwip, page.marginBottom * PointsPerTwip),
                             QPageLayout::Point);
    if (!pdf.setPageLayout(layout))
        raise(err::PathFileAccess);

    // The page's text area is the document's page: the layout moves lines, table
    // rows and pictures that would cross the bottom onto the next page.
    const QSizeF body = layout.paintRectPixels(dpi).size();
    text.setDocumentMargin(0);
    text.setPageSize(body);

    QPainter painter;
    if (!painter.begin(&pdf))
        raise(err::PathFileAccess);
    QAbstractTextDocumentLayout* textLayout = text.documentLayout();
    const int pages = qMax(1, text.pageCount());
    for (int index = 0; index < pages; ++index) {
        if (index > 0)
            pdf.newPage();
        const QRectF view(QPointF(0, index * body.height()), body);
        painter.save();
        painter.setClipRect(QRectF(QPointF(0, 0), body));
        painter.translate(0, -view.top());
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = view;
        context.palette.setColor(QPalette::Text, Qt::black);
        textLayout->draw(&painter, context);
        painter.restore();
    }
    if (!painter.end())
        raise(err::PathFileAccess);
    StampCreationDate(bytes, document.info.created);
    // Qt's information dictionary has no author: an update of the file gives
    // the whole one.
    bytes += PdfInformationUpdate(bytes, document.info, creator, QStringLiteral("Qt ") + QString::fromLatin1(qVersion()));
    WriteAll(device, bytes);
}

} // namespace qm::engine
