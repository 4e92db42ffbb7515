#pragma once
// One rendered document painted onto the pages of a PDF canvas: what the PDF
// writer does for one message, and the combined document for each of many.

#include "PdfCanvas.h"

#include "engine/document/EngineDocument.h"
#include "engine/document/PageSetup.h"

#include <QList>
#include <QPainter>

#include <functional>

namespace qm::engine::pdf {

// The canvas's page for a paper and its margins; raises qm::Failure when the
// margins leave no room.
PageGeometry PageGeometryOf(const PageSetup& page);

// Paints something of its own on a page of the document (its number there,
// from 0) before the page ends, in the canvas's coordinates.
using PageDecoration = std::function<void(QPainter& painter, int page)>;

// Lays the document out for the canvas's page and paints its pages, ending
// each but the last; returns the links of the last page, which the caller
// ends (PdfCanvas::endPage, or PdfCanvas::finish for the last of the file).
QList<PageLink> PaintDocumentPages(const EngineDocument& document, PdfCanvas& canvas,
                                   const PageDecoration& decorate = {});

} // namespace qm::engine::pdf
