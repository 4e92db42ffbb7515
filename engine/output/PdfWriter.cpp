// PDF of the engine's own, from the same rendered document as the RTF: the
// RTF's paper and margins, text as text in embedded subsets of its fonts
// (selectable and searchable), links as link annotations, pictures at the
// size they have in the document (a JPEG of the message as it is). Qt lays the
// document out on pages and paints it (pdf/DocumentPages.h); the canvas
// (pdf/PdfCanvas.h) turns the painting into PDF, reading each font face once
// per process.
#include "PdfWriter.h"

#include "PdfInformation.h"
#include "pdf/DocumentPages.h"
#include "pdf/PdfCanvas.h"
#include "pdf/PdfFile.h"

namespace qm::engine {

void WritePdf(const EngineDocument& document, const WriteOptions& options, QIODevice& device)
{
    const pdf::PageGeometry geometry = pdf::PageGeometryOf(options.page);
    pdf::PdfFile file(device);
    pdf::PdfCanvas canvas(file, geometry);
    const int pageTree = canvas.finish(pdf::PaintDocumentPages(document, canvas));

    const QString creator = QStringLiteral("Quillmere");
    const int metadata = file.writeStream(" /Type /Metadata /Subtype /XML", PdfXmpMetadata(document.info, creator), false);
    const int info = file.write(PdfInformationDictionary(document.info, creator, creator));
    const int catalog = file.write("<</Type /Catalog /Pages " + QByteArray::number(pageTree) + " 0 R /Metadata " +
                                   QByteArray::number(metadata) + " 0 R>>");
    file.finish(catalog, info);
}

} // namespace qm::engine
