#pragma once
// A finished PDF rewritten through libqpdf: the message as given and its
// attachments embedded as files (each with its name, type, size, checksum and
// date, listed in the catalog's associated files), the pages of PDF
// attachments appended with everything active taken out, and for an archival
// PDF its identification, metadata and information replaced. Deterministic:
// the document ID comes from the message's bytes, and no time but the
// message's is written.

#include "engine/document/EngineDocument.h"

#include <QByteArray>

class QIODevice;

namespace qm::engine {

struct PdfRewrite {
    bool embed = false;       // the original and the attachments as embedded files
    bool appendPages = false; // PDF attachments' pages after the document's
    bool archival = false;    // PDF/A-3b: XMP, information, version 1.7
};

// Rewrites `pdf` (the document's own pages) as asked, to the device. Raises
// qm::Failure when the PDF cannot be written; an attachment that cannot be
// read as a PDF keeps its pages out and nothing else.
void RewritePdf(const QByteArray& pdf, const EngineDocument& document, const PdfRewrite& rewrite, QIODevice& device);

// The metadata of an archival PDF: PDF/A-3b identification, the subject as
// title, the sender as creator, the message's date, its Message-ID in a
// property of its own, and the description of that property.
QByteArray ArchivalXmp(const DocumentInfo& info);

} // namespace qm::engine
