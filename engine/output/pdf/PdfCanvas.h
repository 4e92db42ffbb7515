#pragma once
// A paint device whose pages are PDF pages: whatever Qt's text layout paints
// on it (text, rules, borders, backgrounds, list bullets, pictures) becomes
// PDF content. Text is written as text in the fonts it was laid out in,
// embedded as subsets, so it stays selectable and searchable; the font data
// each face needs is read once per process (TrueTypeFont.h).
//
// Coordinates are the layout's pixels, at the resolution given, with the
// origin at the top left of the page's text area.

#include "PdfFile.h"
#include "TrueTypeFont.h"

#include <QHash>
#include <QList>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QRectF>
#include <QSizeF>

#include <map>
#include <memory>
#include <vector>

namespace qm::engine::pdf {

struct PageGeometry {
    QSizeF paper;     // in points
    QRectF textArea;  // in points from the top left of the paper
    int dpi = 96;     // pixels of the layout per inch
};

// Whether a character's glyph is the one the font's character map gives, as
// it is drawn: scripts without contextual forms, reordering or marks placed on
// other characters.
bool DrawnAsMapped(char32_t c);

// A link of a page: its area in the layout's pixels on that page, and where it leads.
struct PageLink {
    QRectF area;
    QByteArray uri; // printable ASCII, as SafeLinkTarget gives it
};

class PdfCanvas : public QPaintDevice {
public:
    PdfCanvas(PdfFile& file, const PageGeometry& geometry);
    ~PdfCanvas() override;

    // Pictures whose original bytes are JPEG go into the file as they are:
    // the image with this cache key is drawn from these bytes.
    void passThroughJpeg(qint64 cacheKey, const QByteArray& jpeg);

    // Ends the page painted so far (its links given) and starts the next.
    void endPage(const QList<PageLink>& links);
    // Ends the last page and writes what the pages share; returns the page
    // tree's object number. The last `frontPages` pages come first in the
    // document (pages painted last that go before the others).
    int finish(const QList<PageLink>& links, int frontPages = 0);

    // The pictures drawn so far are not drawn again (their document is gone):
    // what the canvas kept to know them is let go of. Their objects stay.
    void forgetPictures();

    // Entries the pages ended from now on get besides their own (" /AF [5 0 R]").
    void setPageEntries(const QByteArray& entries);
    // Link annotations marked to be printed (/F 4), as archival PDF asks.
    void setPrintedAnnotations(bool printed);

    // What is painted while this is on goes into the page's margins: drawn
    // before its content, in the same coordinates, without the text area's
    // clip (a page's stamp). Flush the painter before switching.
    void setInMargins(bool margins);

    // The object numbers of the pages ended so far, in the order painted (after
    // finish, in the document's order).
    const std::vector<int>& pageObjects() const;

    QPaintEngine* paintEngine() const override;

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    class Engine;
    friend class Engine;
    std::unique_ptr<Engine> engine_;
};

} // namespace qm::engine::pdf
