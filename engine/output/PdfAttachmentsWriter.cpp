/*
 * Passes the PDF straight to the device unless the message's mode is Embed or Append. In those
 * modes it writes the PDF into memory first, and RewritePdf then produces the final bytes.
 */
#include "PdfAttachmentsWriter.h"

#include "PdfRewrite.h"
#include "PdfWriter.h"

#include <QBuffer>

namespace qm::engine {

void WritePdfWithAttachments(const EngineDocument& document, const WriteOptions& options, QIODevice& device)
{
    const AttachmentMode mode = document.message.mode;
    if (mode != AttachmentMode::Embed && mode != AttachmentMode::Append) {
        WritePdf(document, options, device);
        return;
    }
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    WritePdf(document, options, buffer);
    RewritePdf(pdf, document, PdfRewrite{mode == AttachmentMode::Embed, mode == AttachmentMode::Append, false}, device);
}

} // namespace qm::engine
