#include "PdfaWriter.h"

#include "LayoutResolution.h"

#include "ExportCopy.h"
#include "PdfRewrite.h"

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

// The document's pages through Qt's PDF/A-1b path: the page and margins of the
// document's layout, text as text, links and pictures.
QByteArray drawPages(const EngineDocument& document, const PageSetup& page)
{
    ExportCopy copy(document);
    QTextDocument& text = copy.text();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter pdf(&buffer);
    pdf.setPdfVersion(QPagedPaintDevice::PdfVersion_A1b);
    pdf.setCreator(QStringLiteral("Quillmere"));
    pdf.setTitle(document.info.title);
    // Replaced by the rewrite; given so that Qt writes no time of its own into it.
    pdf.setDocumentXmpMetadata(ArchivalXmp(document.info));
    const int dpi = LayoutDpi();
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
    return bytes;
}

} // namespace

void WritePdfa(const EngineDocument& document, const WriteOptions& options, QIODevice& device)
{
    // Foreign pages would bring what the archival claims cannot vouch for
    // (fonts not embedded, say): a PDF attachment is embedded, not appended.
    RewritePdf(drawPages(document, options.page), document, PdfRewrite{true, false, true}, device);
}

} // namespace qm::engine
