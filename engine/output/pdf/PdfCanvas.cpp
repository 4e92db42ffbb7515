/*
 * Turns QPainter drawing into the pages of a PDF file through a custom QPaintEngine. Text becomes
 * subset TrueType fonts with ToUnicode maps, or outlines when a face cannot be embedded; pictures
 * become image XObjects, with JPEGs passed through; rectangles, lines and paths become path
 * operators. Each page's content collects in a byte buffer with cached graphics state, and endPage
 * writes it with its link annotations and a Page object. That Page points at one Pages object and
 * one shared resources object, which are reserved at construction and written by finish together
 * with the fonts. PdfCanvas forwards to the engine and reports the text area as its device size.
 */
#include "PdfCanvas.h"

#include <QBuffer>
#include <QGlyphRun>
#include <QImageWriter>
#include <QPainterPath>
#include <QPixmap>
#include <QRawFont>
#include <QTextLayout>

#include <climits>
#include <cmath>

namespace qm::engine::pdf {

namespace {

} // namespace

// Whether a code point can be drawn from the font's character map without shaping. This holds for
// Latin below the combining diacritics, Greek and Cyrillic without Cyrillic combining marks,
// extended Latin and Greek, punctuation without the joiners and bidi controls, symbol blocks, CJK,
// kana, Hangul syllables, compatibility ideographs, Latin ligatures and full-width forms.
// Combining marks, Hebrew, Arabic, Indic scripts and everything else not listed get shaped.
// drawTextItem sends an item to its fallback path on the first code point this rejects.
bool DrawnAsMapped(char32_t c)
{
    if (c < 0x0300)
        return true;
    if (c < 0x0370)
        return false; // combining marks
    if (c < 0x0590)
        return c < 0x0483 || c > 0x0489; // Greek, Cyrillic but their combining marks
    if (c >= 0x1E00 && c < 0x2000)
        return true; // Latin and Greek extended
    if (c >= 0x2000 && c < 0x2070)
        return !(c >= 0x200C && c <= 0x200F) && !(c >= 0x202A && c <= 0x202E) && !(c >= 0x2066 && c <= 0x2069);
    if (c >= 0x2070 && c < 0x2C00)
        return true; // super- and subscripts, currency, letterlike, arrows, symbols
    if ((c >= 0x3000 && c < 0x3099) || (c >= 0x30A0 && c < 0xA000) || (c >= 0xAC00 && c < 0xD7A4))
        return true; // CJK, kana, Hangul syllables
    return (c >= 0xF900 && c < 0xFB07) || (c >= 0xFF00 && c < 0xFFF0);
}

namespace {

// Four uppercase hex digits of the low 16 bits: 0x41 gives 0041, the form of a two-byte code in a
// PDF hex string.
void appendHex4(QByteArray& out, quint32 value)
{
    static const char digits[] = "0123456789ABCDEF";
    out += digits[(value >> 12) & 0xf];
    out += digits[(value >> 8) & 0xf];
    out += digits[(value >> 4) & 0xf];
    out += digits[value & 0xf];
}

// Each UTF-16 unit as four digits, so a surrogate pair becomes two groups; the whole is UTF-16BE
// in hex.
QByteArray hexText(const QString& text)
{
    QByteArray out;
    for (const QChar c : text)
        appendHex4(out, c.unicode());
    return out;
}

// A PDF hex text string led by the FEFF byte order mark, which marks it as UTF-16BE.
QByteArray utf16Text(const QString& text) { return "<FEFF" + hexText(text) + '>'; }

// A tag of six capital letters for a subset's name, from what it holds.
QByteArray subsetTag(const std::vector<quint32>& glyphs, const QByteArray& name)
{
    // A multiply-and-xor hash over the glyph ids and then the name's bytes, read out as six
    // base-26 digits, each a letter A to Z. The same glyphs of the same face always give the same
    // tag, so repeated runs write the same bytes.
    quint32 hash = 2166136261u;
    for (const quint32 g : glyphs)
        hash = (hash ^ g) * 16777619u;
    for (const char c : name)
        hash = (hash ^ uchar(c)) * 16777619u;
    QByteArray tag;
    for (int i = 0; i < 6; ++i) {
        tag += char('A' + hash % 26);
        hash /= 26;
    }
    return tag;
}

// A face as one document uses it: the glyphs it draws get numbers of their
// own, in the order they are first drawn, which the content refers to them by.
struct FontUse {
    std::shared_ptr<const TrueTypeFont> face;
    // Object number reserved for the Type0 font by fontFor and filled in by writeFont.
    int object = 0;
    QByteArray name;                        // resource name, "F1"
    // Number 0 is always glyph 0. If the first glyphs drawn are 36 and 72, they get 1 and 2, and
    // glyphs becomes [0, 36, 72].
    std::vector<quint32> glyphs{0};         // the font's glyph of each number
    QHash<quint32, quint32> numbers{{0, 0}}; // the number of each glyph of the font
    QHash<quint32, QString> text;           // what each glyph of the font drawn stands for

    // Gives a glyph's number and appends the glyph on first use, numbering it by the count so far.
    // Numbers therefore stay dense from 0 and serve directly as the CIDs, the index into the
    // widths and the keys of the ToUnicode map.
    quint32 numberOf(quint32 glyph)
    {
        auto found = numbers.constFind(glyph);
        if (found == numbers.constEnd()) {
            found = numbers.insert(glyph, quint32(glyphs.size()));
            glyphs.push_back(glyph);
        }
        return *found;
    }
};

// A glyph as it goes onto the page: its id, and the text it stands for.
struct Glyph {
    quint32 id;
    double x;      // pen position relative to the item's start
    double y = 0;  // offset from the baseline (down)
};

} // namespace

// A QPaintEngine that keeps the painter state itself and writes each page's drawing as PDF content
// into content_. Because it claims the transform features, coordinates arrive untransformed and
// are mapped here through transform_. Fonts, images and alpha states build up across pages and are
// written by finish.
class PdfCanvas::Engine : public QPaintEngine {
public:
    // The Pages and resources objects are reserved first so every Page written by endPage can
    // refer to them; the first page starts at once, before any painter begins.
    Engine(PdfFile& file, const PageGeometry& geometry)
        : QPaintEngine(QPaintEngine::PrimitiveTransform | QPaintEngine::PatternTransform |
                       QPaintEngine::PixmapTransform | QPaintEngine::PainterPaths | QPaintEngine::Antialiasing |
                       QPaintEngine::AlphaBlend | QPaintEngine::ConstantOpacity | QPaintEngine::MaskedBrush),
          file_(file), geometry_(geometry)
    {
        pagesObject_ = file_.reserve();
        resourcesObject_ = file_.reserve();
        startPage();
    }

    void setPageEntries(const QByteArray& entries) { pageEntries_ = entries; }
    void setPrintedAnnotations(bool printed) { printedAnnotations_ = printed; }

    // QPaintEngine
    bool begin(QPaintDevice*) override
    {
        // Always succeeds: the page was already started by the constructor or by the last endPage.
        setActive(true);
        return true;
    }
    bool end() override
    {
        setActive(false);
        return true;
    }
    Type type() const override { return QPaintEngine::User; }

    // Keeps copies of the pen, brush, transform and opacity; each drawing call decides what to
    // write from these copies.
    void updateState(const QPaintEngineState& state) override
    {
        const DirtyFlags flags = state.state();
        if (flags & DirtyPen)
            pen_ = state.pen();
        if (flags & DirtyBrush)
            brush_ = state.brush();
        if (flags & DirtyTransform)
            transform_ = state.transform();
        if (flags & DirtyOpacity)
            opacity_ = state.opacity();
    }

    // Under a translation or scale, a rectangle maps to a rectangle and is written with re; a
    // rotated or sheared one goes to QPaintEngine's default handling.
    void drawRects(const QRectF* rects, int count) override
    {
        if (!transform_.isAffine() || transform_.type() > QTransform::TxScale) {
            QPaintEngine::drawRects(rects, count);
            return;
        }
        const bool fill = brush_.style() != Qt::NoBrush;
        const bool stroke = pen_.style() != Qt::NoPen;
        if (!fill && !stroke)
            return;
        // All rectangles form one path, filled and stroked once by paint.
        for (int i = 0; i < count; ++i) {
            const QRectF r = transform_.mapRect(rects[i]);
            AppendNumber(content_, r.x());
            content_ += ' ';
            AppendNumber(content_, r.y());
            content_ += ' ';
            AppendNumber(content_, r.width());
            content_ += ' ';
            AppendNumber(content_, r.height());
            content_ += " re\n";
        }
        paint(fill, stroke, false);
    }

    // All the lines become separate subpaths of one path, stroked once; nothing is drawn without a
    // pen.
    void drawLines(const QLineF* lines, int count) override
    {
        if (pen_.style() == Qt::NoPen)
            return;
        for (int i = 0; i < count; ++i) {
            moveTo(transform_.map(lines[i].p1()));
            lineTo(transform_.map(lines[i].p2()));
        }
        paint(false, true, false);
    }

    void drawPath(const QPainterPath& given) override
    {
        const bool fill = brush_.style() != Qt::NoBrush;
        const bool stroke = pen_.style() != Qt::NoPen;
        if ((!fill && !stroke) || given.isEmpty())
            return;
        // The path is mapped by the painter's transform here, since the content's own matrix only
        // turns pixels into points.
        appendPath(transform_.map(given));
        paint(fill, stroke, given.fillRule() == Qt::OddEvenFill);
    }

    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override
    {
        if (count < 2)
            return;
        QPainterPath path;
        path.moveTo(points[0]);
        for (int i = 1; i < count; ++i)
            path.lineTo(points[i]);
        // A polyline is stroked only: the brush is cleared for the call and then put back.
        if (mode == PolylineMode) {
            const QBrush brush = brush_;
            brush_ = Qt::NoBrush;
            drawPath(path);
            brush_ = brush;
            return;
        }
        // Closed polygons keep Qt's fill rule, odd-even or winding, which paint turns into the
        // starred or plain operator.
        path.closeSubpath();
        path.setFillRule(mode == OddEvenMode ? Qt::OddEvenFill : Qt::WindingFill);
        drawPath(path);
    }

    void drawPixmap(const QRectF& r, const QPixmap& pixmap, const QRectF& sr) override
    {
        // Pictures are cached by cacheKey, so each is written once; the lambda converts to QImage
        // only the first time a key is seen.
        drawPicture(r, pixmap.cacheKey(), [&] { return pixmap.toImage(); }, sr, pixmap.size());
    }

    void drawImage(const QRectF& r, const QImage& image, const QRectF& sr, Qt::ImageConversionFlags) override
    {
        drawPicture(r, image.cacheKey(), [&] { return image; }, sr, image.size());
    }

    void drawTiledPixmap(const QRectF& r, const QPixmap& pixmap, const QPointF& offset) override
    {
        if (pixmap.isNull() || pixmap.width() <= 0 || pixmap.height() <= 0)
            return;
        // A tile at a time, at most a few hundred of them.
        const double w = pixmap.width();
        const double h = pixmap.height();
        int tiles = 0;
        // Tiles start left of and above r by the offset wrapped with fmod and step by the pixmap's
        // size; each is cut to r and draws the matching part of the pixmap. The cap of 400 stops
        // the loops early: a 10 px pixmap over 1000 by 1000 px would need 10000 tiles.
        for (double y = r.top() - std::fmod(offset.y(), h); y < r.bottom() && tiles < 400; y += h)
            for (double x = r.left() - std::fmod(offset.x(), w); x < r.right() && tiles < 400; x += w, ++tiles) {
                const QRectF tile = QRectF(x, y, w, h).intersected(r);
                if (tile.isEmpty())
                    continue;
                drawPixmap(tile, pixmap, QRectF(tile.x() - x, tile.y() - y, tile.width(), tile.height()));
            }
    }

    void drawTextItem(const QPointF& p, const QTextItem& item) override;

    // The canvas
    void passThroughJpeg(qint64 key, const QByteArray& bytes) { jpegs_.insert(key, bytes); }
    // Drops the passed-through JPEGs and the cache of written pictures, so a picture whose cache
    // key comes again is written anew. imageObjects_ is kept, so new names keep counting and never
    // clash in the shared resources.
    void forgetPictures()
    {
        jpegs_.clear();
        images_.clear();
    }
    void endPage(const QList<PageLink>& links, bool another);
    int finish(const QList<PageLink>& links, int frontPages);
    const std::vector<int>& pageObjects() const { return pages_; }
    const PageGeometry& geometry() const { return geometry_; }

    // Drawing in the margins: what is drawn goes before the page's clipped
    // content, with the same coordinates and no clip.
    void setInMargins(bool margins)
    {
        // Switches where drawing goes by swapping content_ and margins_. The cached colours, alpha
        // and line width are forgotten because the two buffers hold separate graphics states. The
        // first switch into the margins on a page opens a saved state with the page matrix but no
        // clip, which endPage closes.
        if (margins == inMargins_)
            return;
        inMargins_ = margins;
        std::swap(content_, margins_);
        fill_ = stroke_ = QColor();
        alpha_ = -1;
        lineWidth_ = -1;
        if (margins && content_.isEmpty())
            content_ = "q\n" + pageTransform() + " cm\n";
    }

private:
    // Starts a page's content with the page matrix and a clip to the text area in pixels, and
    // resets the margins and the cached colours, alpha and line width.
    void startPage()
    {
        content_.clear();
        fill_ = stroke_ = QColor();
        alpha_ = -1;
        lineWidth_ = -1;
        margins_.clear();
        inMargins_ = false;
        // From the layout's pixels (origin at the top left of the text area,
        // y down) to the page's points; nothing shows outside the text area.
        const double s = 72.0 / geometry_.dpi;
        content_ += pageTransform();
        content_ += " cm\n0 0 ";
        AppendNumber(content_, geometry_.textArea.width() / s);
        content_ += ' ';
        AppendNumber(content_, geometry_.textArea.height() / s);
        content_ += " re W n\n";
    }

    // The cm matrix from layout pixels to page points: scale s, y flipped, origin at the text
    // area's top left. At 96 dpi s is 0.75, and a text area 72 pt below the top of 842 pt paper
    // puts pixel (0, 0) at (left, 770).
    QByteArray pageTransform() const
    {
        const double s = 72.0 / geometry_.dpi;
        QByteArray out;
        AppendNumber(out, s);
        out += " 0 0 ";
        AppendNumber(out, -s);
        out += ' ';
        AppendNumber(out, geometry_.textArea.left());
        out += ' ';
        AppendNumber(out, geometry_.paper.height() - geometry_.textArea.top());
        return out;
    }

    void moveTo(const QPointF& p) { point(p, " m\n"); }
    void lineTo(const QPointF& p) { point(p, " l\n"); }
    void point(const QPointF& p, const char* op)
    {
        AppendNumber(content_, p.x());
        content_ += ' ';
        AppendNumber(content_, p.y());
        content_ += op;
    }

    // Move, line and cubic curve elements become m, l and c, with a curve taking the next two
    // elements as its second control point and end. Subpaths are not closed with h; filling closes
    // them anyway.
    void appendPath(const QPainterPath& path)
    {
        for (int i = 0; i < path.elementCount(); ++i) {
            const QPainterPath::Element e = path.elementAt(i);
            if (e.type == QPainterPath::MoveToElement) {
                moveTo(e);
            } else if (e.type == QPainterPath::LineToElement) {
                lineTo(e);
            } else if (e.type == QPainterPath::CurveToElement && i + 2 < path.elementCount()) {
                const QPainterPath::Element c2 = path.elementAt(i + 1);
                const QPainterPath::Element end = path.elementAt(i + 2);
                for (const QPointF& q : {QPointF(e), QPointF(c2), QPointF(end)}) {
                    AppendNumber(content_, q.x());
                    content_ += ' ';
                    AppendNumber(content_, q.y());
                    content_ += ' ';
                }
                content_ += "c\n";
                i += 2;
            }
        }
    }

    // Fills and strokes the path just given with the brush and pen.
    void paint(bool fill, bool stroke, bool evenOdd)
    {
        // Sets fill and stroke state only for what is used, then one operator ends the path: B or
        // B* for both, f or f* for fill, S for stroke, the starred forms using the even-odd rule.
        if (fill)
            setFill(brush_.color());
        if (stroke) {
            setStroke(pen_.color());
            // Width in content pixels is the pen width times the transform's scale: 2 under a
            // scale of 1.5 gives 3. Cosmetic pens and zero widths draw 1 px.
            setLineWidth(pen_.isCosmetic() || pen_.widthF() <= 0 ? 1.0 : pen_.widthF() * std::sqrt(std::abs(transform_.determinant())));
            setDash();
        }
        if (fill && stroke)
            content_ += evenOdd ? "B*\n" : "B\n";
        else if (fill)
            content_ += evenOdd ? "f*\n" : "f\n";
        else
            content_ += "S\n";
    }

    // Opacity goes through one named ExtGState per alpha level 0..255, after the painter's opacity
    // is applied: a colour alpha of 0.5 at opacity 1 writes /GS128 gs. A level is written only
    // when it changes, and finish defines every name used.
    void setAlpha(double alpha)
    {
        const int a = qBound(0, int(std::lround(alpha * opacity_ * 255)), 255);
        if (a == alpha_)
            return;
        alpha_ = a;
        auto found = alphas_.find(a);
        if (found == alphas_.end())
            found = alphas_.emplace(a, "GS" + QByteArray::number(a)).first;
        content_ += '/' + found->second + " gs\n";
    }

    // Alpha is set first and every time, since the same colour can come with another opacity; the
    // colour itself is written only when its RGB differs from what the content set last.
    void setFill(const QColor& color)
    {
        setAlpha(color.alphaF());
        if (color.rgb() == fill_.rgb() && fill_.isValid())
            return;
        fill_ = color;
        appendColor(color);
        content_ += " rg\n";
    }
    void setStroke(const QColor& color)
    {
        setAlpha(color.alphaF());
        if (color.rgb() == stroke_.rgb() && stroke_.isValid())
            return;
        stroke_ = color;
        appendColor(color);
        content_ += " RG\n";
    }
    // Components are rounded to thousandths: 128/255 = 0.50196 is written as 0.502.
    void appendColor(const QColor& color)
    {
        const QColor rgb = color.toRgb();
        AppendNumber(content_, std::round(rgb.redF() * 1000) / 1000);
        content_ += ' ';
        AppendNumber(content_, std::round(rgb.greenF() * 1000) / 1000);
        content_ += ' ';
        AppendNumber(content_, std::round(rgb.blueF() * 1000) / 1000);
    }
    void setLineWidth(double width)
    {
        if (width == lineWidth_)
            return;
        lineWidth_ = width;
        AppendNumber(content_, width);
        content_ += " w\n";
    }
    // Dashes scale with the current line width, taken as at least 1: a dashed pen of width 2
    // writes [6 4], a dotted one [2 2], and any other style is solid. Nothing is written while the
    // pen style stays the same.
    void setDash()
    {
        const int style = pen_.style();
        if (style == dash_)
            return;
        dash_ = style;
        const double w = std::max(1.0, lineWidth_);
        if (style == Qt::DashLine)
            content_ += "[" + Number(3 * w) + ' ' + Number(2 * w) + "] 0 d\n";
        else if (style == Qt::DotLine)
            content_ += "[" + Number(w) + ' ' + Number(w) + "] 0 d\n";
        else
            content_ += "[] 0 d\n";
    }

    template <typename ImageOf>
    void drawPicture(const QRectF& r, qint64 key, ImageOf imageOf, const QRectF& sr, const QSize& size)
    {
        // Writes the picture as an XObject on first sight of key and reuses it afterwards. An
        // empty name in images_ marks a picture that could not be written, so it is skipped
        // without another try.
        if (size.isEmpty() || r.isEmpty())
            return;
        auto found = images_.constFind(key);
        if (found == images_.constEnd())
            found = images_.insert(key, writeImage(key, imageOf()));
        if (found->isEmpty())
            return;
        // The whole picture is placed so that its part sr fills r, clipped to r.
        const QRectF source = sr.isNull() ? QRectF(QPointF(0, 0), QSizeF(size)) : sr;
        // Example: r is 100 by 50 at (10, 20) and shows sr (20, 0, 40, 20) of an 80 by 40 picture.
        // sx and sy are 2.5, the whole picture becomes 200 by 100 at (-40, 20), and the clip to r
        // hides all but the part asked for.
        const double sx = r.width() / source.width();
        const double sy = r.height() / source.height();
        const QRectF whole(r.x() - source.x() * sx, r.y() - source.y() * sy, size.width() * sx, size.height() * sy);
        const bool clip = source != QRectF(QPointF(0, 0), QSizeF(size));
        // Pictures draw at the painter's opacity alone, whatever alpha the last fill had.
        setAlpha(1.0);
        content_ += "q\n";
        if (clip) {
            const QRectF c = transform_.mapRect(r);
            content_ += Number(c.x()) + ' ' + Number(c.y()) + ' ' + Number(c.width()) + ' ' + Number(c.height()) +
                        " re W n\n";
        }
        // Image space is the unit square, y up: flipped into our y-down space.
        const QRectF t = transform_.mapRect(whole);
        content_ += Number(t.width()) + " 0 0 " + Number(-t.height()) + ' ' + Number(t.x()) + ' ' +
                    Number(t.y() + t.height()) + " cm /" + *found + " Do\nQ\n";
    }

    QByteArray writeImage(qint64 key, const QImage& given);

    // One FontUse per face, keyed by its address. Faces are named F1, F2 and so on in first-use
    // order and get an object number at once, so pages can refer to a font before writeFont fills
    // it in. fontOrder_ points into the map, whose nodes never move.
    FontUse& fontFor(const std::shared_ptr<const TrueTypeFont>& face)
    {
        auto found = fonts_.find(face.get());
        if (found == fonts_.end()) {
            FontUse use;
            use.face = face;
            use.object = file_.reserve();
            use.name = "F" + QByteArray::number(qsizetype(fonts_.size()) + 1);
            found = fonts_.emplace(face.get(), std::move(use)).first;
            fontOrder_.push_back(&found->second);
        }
        return found->second;
    }

    void drawGlyphsAsText(FontUse& font, double pixelSize, const QPointF& origin, const std::vector<Glyph>& glyphs,
                          bool synthesizeBold, bool synthesizeItalic, double stretch);
    void drawGlyphsAsPaths(const QRawFont& raw, const QTransform& placement, const QList<quint32>& ids,
                           const QList<QPointF>& positions);
    void drawInvisibleText(const QFont& font, double pixelSize, const QPointF& origin, double width);
    void writeFont(const FontUse& font);

    PdfFile& file_;
    PageGeometry geometry_;
    int pagesObject_ = 0;
    int resourcesObject_ = 0;
    std::vector<int> pages_;
    QByteArray margins_;   // what is drawn in the margins of the page (setInMargins), or the page's content meanwhile
    QByteArray pageEntries_;          // more entries of the pages' dictionaries
    bool printedAnnotations_ = false; // /F 4 on link annotations
    bool inMargins_ = false;
    QByteArray content_;

    QPen pen_;
    QBrush brush_;
    QTransform transform_;
    double opacity_ = 1.0;
    // What the page's content has set.
    QColor fill_, stroke_;
    int alpha_ = -1;
    double lineWidth_ = -1;
    int dash_ = -1;

    std::map<const TrueTypeFont*, FontUse> fonts_;
    // The fonts in the order the document first draws with them, which is the
    // order they are written in: the faces' places in memory differ from run
    // to run, and the same document gives the same bytes.
    std::vector<FontUse*> fontOrder_;
    // The faces of the fonts drawn so far; a document has few of them.
    std::vector<std::pair<QFont, std::shared_ptr<const TrueTypeFont>>> faceOfFont_;
    QHash<qint64, QByteArray> images_; // resource names by cache key; empty when it cannot be drawn
    // Object numbers of the written images by resource name; forgetPictures keeps these, so the
    // names stay unique.
    std::map<QByteArray, int> imageObjects_;
    // Original JPEG bytes by cache key, written as they are by writeImage.
    QHash<qint64, QByteArray> jpegs_;
    // ExtGState names by alpha level 0..255, defined in finish.
    std::map<int, QByteArray> alphas_;
};

// Writes a picture as an image XObject and returns its new resource name, or an empty name for a
// null image. A passed-through JPEG goes in as its own bytes with DCTDecode. Anything else goes in
// as 8-bit RGB, with a soft mask when some pixel is not opaque.
QByteArray PdfCanvas::Engine::writeImage(qint64 key, const QImage& given)
{
    if (given.isNull())
        return {};
    const QByteArray name = "Im" + QByteArray::number(qsizetype(imageObjects_.size()) + 1);
    const QByteArray size = " /Width " + QByteArray::number(given.width()) + " /Height " + QByteArray::number(given.height());
    // A JPEG of the message goes in as it is, when PDF reads it the same.
    const QByteArray jpeg = jpegs_.value(key);
    if (!jpeg.isEmpty()) {
        // The decoded image is used only for the size and to tell whether the JPEG is grey.
        const bool gray = given.isGrayscale() && given.format() == QImage::Format_Grayscale8;
        imageObjects_.emplace(name, file_.writeStream("/Type /XObject /Subtype /Image" + size + " /ColorSpace " +
                                                          (gray ? "/DeviceGray" : "/DeviceRGB") +
                                                          " /BitsPerComponent 8 /Filter /DCTDecode",
                                                      jpeg, false));
        return name;
    }
    // ARGB32 keeps straight, not premultiplied, colours, so the colour and alpha below are read
    // apart.
    QImage image = given.convertToFormat(given.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    QByteArray smask;
    if (image.hasAlphaChannel()) {
        QByteArray alpha(qsizetype(image.width()) * image.height(), '\0');
        bool opaque = true;
        qsizetype k = 0;
        for (int y = 0; y < image.height(); ++y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                alpha[k++] = char(qAlpha(line[x]));
                opaque = opaque && qAlpha(line[x]) == 255;
            }
        }
        // A fully opaque picture gets no mask and keeps its colours unblended.
        if (!opaque)
            smask = alpha;
    }
    QByteArray rgb(qsizetype(image.width()) * image.height() * 3, '\0');
    qsizetype k = 0;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Transparent pixels on white, as a page shows them.
            const QRgb c = line[x];
            const int a = qAlpha(c);
            // With a mask, each colour is blended over white: red 200 at alpha 128 gives (200 ×
            // 128 + 255 × 127) / 255 = 227.
            rgb[k++] = char(smask.isEmpty() ? qRed(c) : (qRed(c) * a + 255 * (255 - a)) / 255);
            rgb[k++] = char(smask.isEmpty() ? qGreen(c) : (qGreen(c) * a + 255 * (255 - a)) / 255);
            rgb[k++] = char(smask.isEmpty() ? qBlue(c) : (qBlue(c) * a + 255 * (255 - a)) / 255);
        }
    }
    QByteArray extra;
    // The mask is a DeviceGray image of the alpha bytes of its own, named by /SMask in the colour
    // image.
    if (!smask.isEmpty()) {
        const int mask = file_.writeStream("/Type /XObject /Subtype /Image" + size +
                                               " /ColorSpace /DeviceGray /BitsPerComponent 8",
                                           smask);
        extra = " /SMask " + QByteArray::number(mask) + " 0 R";
    }
    imageObjects_.emplace(name, file_.writeStream("/Type /XObject /Subtype /Image" + size +
                                                      " /ColorSpace /DeviceRGB /BitsPerComponent 8" + extra,
                                                  rgb));
    return name;
}

// Writes one text item in one of two ways. Text the face maps directly is drawn as embedded-font
// glyphs placed by the font's own advances and fitted to the item's width. Shaped, right-to-left
// or unmappable text is laid out again with QTextLayout and drawn run by run as text or as
// outlines. Both ways fill with the pen's colour.
void PdfCanvas::Engine::drawTextItem(const QPointF& p, const QTextItem& item)
{
    const QString text = item.text();
    if (text.isEmpty())
        return;
    const QFont font = item.font();
    // The size in layout pixels: a 12 pt font at 96 dpi is 16 px; a font with no usable size draws
    // nothing.
    const double pixelSize = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * geometry_.dpi / 72.0;
    if (pixelSize <= 0)
        return;
    const QPointF origin = transform_.map(p);
    // The transform's uniform scale, the root of the absolute determinant: 2 for a scale of 2 in
    // both directions. Font sizes are multiplied by it.
    const double scale = std::sqrt(std::abs(transform_.determinant()));
    // Text belongs to the page its baseline is on: a line the page does not
    // show, or shows only part of, would still be found by search and copied.
    const double pageHeight = geometry_.textArea.height() * geometry_.dpi / 72.0;
    // At 96 dpi a 700 pt text area is 933.33 px high, so a baseline at 940 px falls outside this
    // page and is skipped here. Drawing in the margins is never cut this way.
    if (!inMargins_ && (origin.y() < 0 || origin.y() >= pageHeight))
        return;
    setFill(pen_.color());

    // Most text: each character's glyph from the font's own character map,
    // placed by its advance; the item's width as the layout measured it
    // (kerning, letter and word spacing, justification) is spread over it.
    std::shared_ptr<const TrueTypeFont> face;
    // faceOfFont_ remembers the face for each QFont, null ones included, so each font is looked up
    // once; the list is searched in order.
    const auto known = std::find_if(faceOfFont_.begin(), faceOfFont_.end(),
                                    [&](const auto& entry) { return entry.first == font; });
    if (known != faceOfFont_.end()) {
        face = known->second;
    } else {
        face = TrueTypeFont::of(QRawFont::fromFont(font));
        faceOfFont_.emplace_back(font, face);
    }
    // The mapped way needs an embeddable face, left-to-right text, only code points that
    // DrawnAsMapped accepts, and for each character a real glyph below the face's glyph count. A
    // single glyph 0 or out of range sends the whole item to the fallback.
    bool mapped = face && !(item.renderFlags() & QTextItem::RightToLeft);
    QList<quint32> ids;
    if (mapped) {
        for (qsizetype i = 0; i < text.size() && mapped; ++i) {
            char32_t c = text[i].unicode();
            if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
                c = QChar::surrogateToUcs4(text[i], text[i + 1]);
                ++i;
            }
            mapped = DrawnAsMapped(c);
        }
        if (mapped) {
            ids = face->rawFont().glyphIndexesForString(text);
            for (const quint32 id : ids)
                mapped = mapped && id != 0 && id < quint32(face->glyphCount());
        }
    }
    if (mapped) {
        FontUse& use = fontFor(face);
        std::vector<Glyph> glyphs;
        glyphs.reserve(size_t(ids.size()));
        std::vector<qsizetype> spaces;
        double x = 0;
        qsizetype character = 0;
        const double unitsToPixels = pixelSize / face->unitsPerEm();
        for (const quint32 id : ids) {
            // One glyph per character is assumed here: the walk takes two UTF-16 units for a
            // surrogate pair and one otherwise, so each glyph's text is the character it came
            // from.
            const qsizetype length = text[character].isHighSurrogate() && character + 1 < text.size() ? 2 : 1;
            const QChar first = text[character];
            if (first == u' ' || first == QChar::Nbsp)
                spaces.push_back(qsizetype(glyphs.size()));
            glyphs.push_back({id, x});
            x += face->advance(id) * unitsToPixels;
            // The first text seen for a glyph is kept; it feeds the font's ToUnicode map in
            // writeFont.
            if (!use.text.contains(id))
                use.text.insert(id, text.mid(character, length));
            character += length;
        }
        // What the layout's width adds to the sum of the advances, from kerning, spacing and
        // justification; it is negative for a shortfall.
        double extra = item.width() - x;
        // Spaces at the end of a line move nothing after them, and may not
        // count in its width: they take in a shortfall first, being invisible.
        for (size_t i = glyphs.size(); i > 0 && !spaces.empty() && spaces.back() == qsizetype(i - 1); --i) {
            spaces.pop_back();
            // A shortfall of 5 px with one trailing 4 px space leaves extra at -1, and with two
            // such spaces it stops at 0, never above. A positive extra is kept whole; the trailing
            // spaces only leave the list.
            if (extra < 0)
                extra = std::min(0.0, extra + face->advance(glyphs[i - 1].id) * unitsToPixels);
        }
        // Differences under a hundredth of a pixel, and single glyphs, are left as they are.
        if (std::abs(extra) > 0.01 && glyphs.size() > 1) {
            // Spread over the spaces when the text has some (justification,
            // word spacing), else between the glyphs.
            if (!spaces.empty() && extra > 0) {
                // 6 px over three spaces gives 2 px each. A glyph moves by the shares of the
                // spaces before it, so the words after the first, second and third space move 2, 4
                // and 6 px.
                const double each = extra / double(spaces.size());
                size_t next = 0;
                double shift = 0;
                for (size_t i = 0; i < glyphs.size(); ++i) {
                    glyphs[i].x += shift;
                    if (next < spaces.size() && qsizetype(i) == spaces[next]) {
                        shift += each;
                        ++next;
                    }
                }
            } else {
                // Otherwise, including a shortfall when there are spaces, the first glyph stays
                // and the last takes the whole difference: -3 px over four glyphs moves them 0,
                // -1, -2 and -3 px.
                const double each = extra / double(glyphs.size() - 1);
                for (size_t i = 0; i < glyphs.size(); ++i)
                    glyphs[i].x += each * double(i);
            }
        }
        const QRawFont raw = face->rawFont();
        // Bold and italic are synthesized only when asked for and the face found lacks them:
        // demi-bold or heavier on a lighter face strokes the outlines, and a slanted style on an
        // upright face shears them.
        const bool bold = font.weight() >= QFont::DemiBold && raw.weight() < QFont::DemiBold;
        const bool italic = font.style() != QFont::StyleNormal && raw.style() == QFont::StyleNormal;
        // A non-zero stretch becomes horizontal scaling: 120 gives 1.2.
        drawGlyphsAsText(use, pixelSize * scale, origin, glyphs, bold, italic, font.stretch() > 0 ? font.stretch() / 100.0 : 1.0);
        return;
    }

    // The rest (scripts that are shaped, fonts standing in for missing
    // characters, right-to-left text): laid out again as Qt lays it out, the
    // glyphs placed where it puts them; when the font's map cannot tell what a
    // glyph stands for, the item's text goes with it for copying and search.
    QTextLayout layout(text, font);
    QTextOption option;
    option.setUseDesignMetrics(true);
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(item.renderFlags() & QTextItem::RightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    layout.setTextOption(option);
    // One unwrapped line holds the whole item, shaped and ordered by Qt in the direction the item
    // was drawn in.
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid())
        return;
    const double baseline = line.ascent();
    const double naturalWidth = line.naturalTextWidth();
    const double offset = (item.renderFlags() & QTextItem::RightToLeft) ? 0 : 0;
    // The item's width over the line's natural width stretches the layout's x positions to where
    // the document placed the item: 110 over 100 gives 1.1. It is 1 when either width is zero.
    const double stretchX = naturalWidth > 0 && item.width() > 0 ? item.width() / naturalWidth : 1.0;
    bool needsText = false;
    struct Run {
        std::shared_ptr<const TrueTypeFont> face;
        QGlyphRun run;
    };
    std::vector<Run> runs;
    // Each glyph run gets the embeddable face of its raw font, which may be null. A run without a
    // face, or any glyph its face cannot map back to text, makes the item's text go along as
    // ActualText.
    for (const QGlyphRun& run : line.glyphRuns()) {
        runs.push_back({TrueTypeFont::of(run.rawFont()), run});
        const auto& runFace = runs.back().face;
        if (!runFace) {
            needsText = true;
            continue;
        }
        for (const quint32 id : run.glyphIndexes())
            needsText = needsText || runFace->textOf(id).isEmpty();
    }
    // The marked-content span, closed by EMC below, tells a reader to take the item's text,
    // written as UTF-16, in place of whatever is drawn inside it.
    if (needsText)
        content_ += "/Span <</ActualText " + utf16Text(text) + ">> BDC\n";
    bool drewText = false;
    for (const Run& r : runs) {
        const QList<quint32> runIds = r.run.glyphIndexes();
        const QList<QPointF> positions = r.run.positions();
        if (!r.face) {
            // Glyph positions are the layout's, from the top of its line: on
            // the item's baseline, stretched to the item's width.
            QList<QPointF> placed;
            placed.reserve(positions.size());
            for (const QPointF& at : positions)
                placed << QPointF((at.x() + offset) * stretchX, at.y() - baseline);
            // The outlines are placed in the item's space and then moved to p and through the
            // painter's transform, since appendPath writes coordinates as given.
            drawGlyphsAsPaths(r.run.rawFont(), QTransform::fromTranslate(p.x(), p.y()) * transform_, runIds, placed);
            continue;
        }
        drewText = true;
        FontUse& use = fontFor(r.face);
        std::vector<Glyph> glyphs;
        for (qsizetype i = 0; i < runIds.size() && i < positions.size(); ++i) {
            const quint32 id = runIds[i];
            // Glyphs beyond the face's count are dropped, and text is remembered only when the
            // face can map the glyph back.
            if (id >= quint32(r.face->glyphCount()))
                continue;
            if (!use.text.contains(id)) {
                const QString mappedText = r.face->textOf(id);
                if (!mappedText.isEmpty())
                    use.text.insert(id, mappedText);
            }
            glyphs.push_back({id, (positions[i].x() + offset) * stretchX, positions[i].y() - baseline});
        }
        // Each run uses its own raw font's size, since a font standing in for missing characters
        // may differ from the item's.
        const double runSize = r.run.rawFont().pixelSize();
        drawGlyphsAsText(use, runSize * scale, origin, glyphs, false, false, 1.0);
    }
    // Outlines alone are no text to a reader: an invisible glyph across the
    // item carries the span's text.
    if (needsText && !drewText)
        drawInvisibleText(font, pixelSize * scale, origin, item.width() * scale);
    if (needsText)
        content_ += "EMC\n";
}

// Writes glyphs as one BT/ET text object in the font's Type0 font, each glyph as its two-byte
// number. Positions are in the content's pixel space: origin is already mapped, glyph x values are
// multiplied by stretch to agree with Tz, and y is the offset from the baseline.
void PdfCanvas::Engine::drawGlyphsAsText(FontUse& font, double pixelSize, const QPointF& origin,
                                         const std::vector<Glyph>& glyphs, bool synthesizeBold,
                                         bool synthesizeItalic, double stretch)
{
    if (glyphs.empty())
        return;
    const TrueTypeFont& face = *font.face;
    content_ += "BT\n/" + font.name + ' ';
    // The size is in content pixels, which the page matrix scales to points.
    AppendNumber(content_, pixelSize);
    content_ += " Tf\n";
    if (stretch != 1.0) {
        AppendNumber(content_, stretch * 100);
        content_ += " Tz\n";
    }
    // Render mode 2 fills the outlines and then strokes them in the fill colour at a thirtieth of
    // the size, so a 12 px font gets 0.4 px of thickening.
    if (synthesizeBold) {
        setStroke(fill_);
        setLineWidth(pixelSize / 30);
        content_ += "2 Tr\n";
    }
    // Runs of glyphs on one baseline go together; a glyph off it (a mark
    // placed above another) starts a new run.
    size_t i = 0;
    while (i < glyphs.size()) {
        const double y = glyphs[i].y;
        // The text matrix flips y back, since the page matrix makes the content y-down and glyphs
        // would stand upside down; 0.2 in the third place slants synthesized italic.
        content_ += synthesizeItalic ? "1 0 0.2 -1 " : "1 0 0 -1 ";
        AppendNumber(content_, origin.x() + glyphs[i].x * stretch);
        content_ += ' ';
        AppendNumber(content_, origin.y() + y);
        content_ += " Tm\n[<";
        double pen = glyphs[i].x;
        for (; i < glyphs.size() && std::abs(glyphs[i].y - y) < 0.001; ++i) {
            // Small differences add up until they are worth a shift.
            const double gap = glyphs[i].x - pen;
            if (std::abs(gap) > 0.05) {
                // The shift to where the glyph goes, in thousandths of the size.
                content_ += "> ";
                // TJ moves the pen back by the number times a thousandth of the size: a gap of 0.3
                // px at 12 px writes -25, which moves the next glyph 0.3 px to the right.
                AppendNumber(content_, -gap * 1000 / pixelSize);
                content_ += " <";
            }
            appendHex4(content_, font.numberOf(glyphs[i].id));
            // The pen follows each glyph's own advance plus any shift written. Gaps of 0.05 px or
            // less are not added, so they build up in the next gap until one is written.
            pen += (std::abs(gap) > 0.05 ? gap : 0) + face.advance(glyphs[i].id) * pixelSize / face.unitsPerEm();
        }
        content_ += ">] TJ\n";
    }
    content_ += "ET\n";
    // The text state outlives BT and ET: what was set for these glyphs alone is set back.
    if (stretch != 1.0)
        content_ += "100 Tz\n";
    if (synthesizeBold)
        content_ += "0 Tr\n";
}

// Fills the outlines of glyphs whose face cannot be embedded, each moved to its position, in the
// fill colour set last. placement maps the combined path into the content's space.
void PdfCanvas::Engine::drawGlyphsAsPaths(const QRawFont& raw, const QTransform& placement, const QList<quint32>& ids,
                                          const QList<QPointF>& positions)
{
    QPainterPath path;
    for (qsizetype i = 0; i < ids.size() && i < positions.size(); ++i)
        path.addPath(raw.pathForGlyph(ids[i]).translated(positions[i]));
    if (path.isEmpty())
        return;
    appendPath(placement.map(path));
    content_ += "f\n";
}

// Writes one invisible glyph stretched across width, so that a reader has text to attach the
// surrounding ActualText to when everything was drawn as outlines. It uses the first embeddable
// face of the default font or the named fallback family, at the item's pixel size or else 12.
void PdfCanvas::Engine::drawInvisibleText(const QFont& font, double pixelSize, const QPointF& origin, double width)
{
    // A face the file can hold: the item's own family may have none, the
    // default one has.
    std::shared_ptr<const TrueTypeFont> face;
    for (const QFont& candidate : {QFont(), QFont(QStringLiteral("Liberation Sans"))}) {
        QFont sized = candidate;
        sized.setPixelSize(std::max(1, font.pixelSize() > 0 ? font.pixelSize() : 12));
        face = TrueTypeFont::of(QRawFont::fromFont(sized));
        if (face)
            break;
    }
    if (!face)
        return;
    const QList<quint32> ids = face->rawFont().glyphIndexesForString(QStringLiteral("x"));
    if (ids.size() != 1 || ids[0] == 0 || ids[0] >= quint32(face->glyphCount()))
        return;
    const double advance = face->advance(ids[0]) * pixelSize / face->unitsPerEm();
    // Render mode 3 draws nothing visible; the x glyph is scaled to the item's width, so a 60 px
    // width over a 6 px advance gives a factor of 10.
    content_ += "3 Tr\n";
    drawGlyphsAsText(fontFor(face), pixelSize, origin, {Glyph{ids[0], 0}}, false, false,
                     advance > 0 && width > 0 ? width / advance : 1.0);
    content_ += "0 Tr\n";
}

// Ends the page being painted. It leaves the margins and writes the content stream, one link
// annotation per link, and the Page object, whose number goes into pages_. The Page refers to the
// pages and resources objects reserved at construction, which finish writes. With another set, a
// fresh page starts; finish passes false.
void PdfCanvas::Engine::endPage(const QList<PageLink>& links, bool another)
{
    setInMargins(false);
    // Margin drawing goes first inside its own q, and the Q after it closes that state before the
    // page content, so the content's page matrix and clip start from the default state.
    const int contents = file_.writeStream({}, margins_.isEmpty() ? content_ : margins_ + "Q\n" + content_);
    QByteArray annots;
    const double s = 72.0 / geometry_.dpi;
    for (const PageLink& link : links) {
        // Link areas are in layout pixels from the text area's top left; s turns them into points
        // and y counts up from the paper's bottom. With s at 0.75 and a 72 pt top margin on 842 pt
        // paper, a link 100 px from the top has its top at 842 - 72 - 75 = 695.
        const double left = geometry_.textArea.left() + link.area.left() * s;
        const double right = geometry_.textArea.left() + link.area.right() * s;
        const double top = geometry_.paper.height() - geometry_.textArea.top() - link.area.top() * s;
        const double bottom = geometry_.paper.height() - geometry_.textArea.top() - link.area.bottom() * s;
        QByteArray uri;
        // Backslashes and parentheses are escaped for the PDF literal string; other bytes go as
        // they are.
        for (const char c : link.uri)
            uri += (c == '(' || c == ')' || c == '\\') ? QByteArray("\\") + c : QByteArray(1, c);
        const int annot = file_.write("<</Type /Annot /Subtype /Link /Rect [" + Number(left) + ' ' + Number(bottom) + ' ' +
                                      Number(right) + ' ' + Number(top) + "] /Border [0 0 0]" +
                                      (printedAnnotations_ ? " /F 4" : "") + " /A <</Type /Action /S /URI /URI (" +
                                      uri + ")>>>>");
        annots += QByteArray::number(annot) + " 0 R ";
    }
    // The MediaBox is the whole paper in points, and every page shares the one resources
    // dictionary.
    QByteArray page = "<</Type /Page /Parent " + QByteArray::number(pagesObject_) + " 0 R /MediaBox [0 0 " +
                      Number(geometry_.paper.width()) + ' ' + Number(geometry_.paper.height()) + "] /Resources " +
                      QByteArray::number(resourcesObject_) + " 0 R /Contents " + QByteArray::number(contents) + " 0 R";
    if (!annots.isEmpty())
        page += " /Annots [" + annots.trimmed() + ']';
    page += pageEntries_;
    pages_.push_back(file_.write(page + ">>"));
    if (another)
        startPage();
}

// Embeds the subset of one face as a Type0 font with Identity-H encoding over a CIDFontType2
// descendant, written into the object number fontFor reserved. The content's codes are FontUse's
// glyph numbers, and the widths and the ToUnicode map use the same numbers.
void PdfCanvas::Engine::writeFont(const FontUse& font)
{
    const TrueTypeFont& face = *font.face;
    std::vector<quint32> glyphs = font.glyphs;
    const QByteArray program = face.subset(glyphs);
    // The subset name is the six-letter tag, a plus sign and the PostScript name, so the same
    // glyphs of the same face get the same name every time.
    const QByteArray name = subsetTag(glyphs, face.postScriptName()) + '+' + face.postScriptName();
    // Font units become the thousandths of text space that PDF metrics use: at 2048 units per em,
    // a 1229-unit advance becomes about 600.
    const double units = 1000.0 / face.unitsPerEm();

    const int fontFile = file_.writeStream(" /Length1 " + QByteArray::number(program.size()), program);
    const int* box = face.boundingBox();
    // Descriptor flags by the PDF flag bits: 4 marks a symbolic font, 1 fixed pitch and 64 italic.
    const int flags = 4 | (face.fixedPitch() ? 1 : 0) | (face.italicAngle() != 0 ? 64 : 0);
    const int descriptor = file_.write(
        "<</Type /FontDescriptor /FontName " + Name(name) + " /Flags " + QByteArray::number(flags) + " /FontBBox [" +
        Number(box[0] * units) + ' ' + Number(box[1] * units) + ' ' + Number(box[2] * units) + ' ' +
        Number(box[3] * units) + "] /ItalicAngle " + Number(face.italicAngle()) + " /Ascent " +
        Number(face.ascent() * units) + " /Descent " + Number(face.descent() * units) + " /CapHeight " +
        Number(face.capHeight() * units) + " /StemV 80 /FontFile2 " + QByteArray::number(fontFile) + " 0 R>>");

    // Widths of the glyphs drawn, by their numbers.
    QByteArray widths = "0 [";
    // One width per number in a single run from CID 0, written as 0 [w0 w1 ...], so a width's
    // place in the list is its glyph number. There is always at least the width of glyph 0, so
    // chop only removes the trailing space.
    for (const quint32 g : font.glyphs) {
        AppendNumber(widths, face.advance(g) * units);
        widths += ' ';
    }
    widths.chop(1);
    widths += ']';
    const int descendant = file_.write(
        "<</Type /Font /Subtype /CIDFontType2 /BaseFont " + Name(name) +
        " /CIDSystemInfo <</Registry (Adobe) /Ordering (Identity) /Supplement 0>> /FontDescriptor " +
        QByteArray::number(descriptor) + " 0 R /CIDToGIDMap /Identity /W [" + widths + "]>>");

    // What each glyph stands for, so the text can be copied and searched.
    QByteArray map = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                     "/CIDSystemInfo <</Registry (Adobe) /Ordering (UCS) /Supplement 0>> def\n"
                     "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                     "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    QList<quint32> mapped; // numbers of the glyphs whose text is known
    // Number 0 is glyph 0, which stands for no text, so the map starts at 1; glyphs drawn with no
    // known text get no entry.
    for (quint32 n = 1; n < font.glyphs.size(); ++n)
        if (font.text.contains(font.glyphs[n]))
            mapped << n;
    // Entries go in blocks of at most 100 per beginbfchar, the limit of the CMap format.
    for (qsizetype from = 0; from < mapped.size(); from += 100) {
        const qsizetype count = std::min<qsizetype>(100, mapped.size() - from);
        map += QByteArray::number(count) + " beginbfchar\n";
        for (qsizetype i = from; i < from + count; ++i) {
            map += '<';
            appendHex4(map, mapped[i]);
            map += "> <" + hexText(font.text.value(font.glyphs[mapped[i]])) + ">\n";
        }
        map += "endbfchar\n";
    }
    map += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    const int toUnicode = file_.writeStream({}, map);

    // The Type0 font goes into the object number reserved when fontFor first saw the face, which
    // the pages' resources already name.
    file_.write("<</Type /Font /Subtype /Type0 /BaseFont " + Name(name) + " /Encoding /Identity-H /DescendantFonts [" +
                    QByteArray::number(descendant) + " 0 R] /ToUnicode " + QByteArray::number(toUnicode) + " 0 R>>",
                font.object);
}

// Ends the last page without starting another, then writes the objects the pages only referred to:
// the fonts in first-use order, the shared resources and the Pages tree. Returns the Pages
// object's number.
int PdfCanvas::Engine::finish(const QList<PageLink>& links, int frontPages)
{
    endPage(links, false);
    for (const FontUse* font : fontOrder_)
        writeFont(*font);
    // Every font, image and transparency state of the document goes into this one dictionary,
    // which all pages share.
    QByteArray resources = "<</ProcSet [/PDF /Text /ImageB /ImageC]";
    if (!fonts_.empty()) {
        resources += " /Font <<";
        for (const FontUse* font : fontOrder_)
            resources += '/' + font->name + ' ' + QByteArray::number(font->object) + " 0 R ";
        resources += ">>";
    }
    if (!imageObjects_.empty()) {
        resources += " /XObject <<";
        for (const auto& [name, object] : imageObjects_)
            resources += '/' + name + ' ' + QByteArray::number(object) + " 0 R ";
        resources += ">>";
    }
    if (!alphas_.empty()) {
        resources += " /ExtGState <<";
        for (const auto& [alpha, name] : alphas_)
            resources += '/' + name + " <</ca " + Number(alpha / 255.0) + " /CA " + Number(alpha / 255.0) + ">> ";
        resources += ">>";
    }
    file_.write(resources + ">>", resourcesObject_);
    // The pages painted last that come first (a list of contents made once
    // the pages it lists are known).
    frontPages = std::clamp(frontPages, 0, int(pages_.size()));
    // The last frontPages pages move to the front and keep their order: with pages A B C D E and
    // frontPages 2, the kids are D E A B C. The count is first clamped to the pages there are.
    std::rotate(pages_.begin(), pages_.end() - frontPages, pages_.end());
    QByteArray kids;
    for (const int page : pages_)
        kids += QByteArray::number(page) + " 0 R ";
    file_.write("<</Type /Pages /Kids [" + kids.trimmed() + "] /Count " + QByteArray::number(qsizetype(pages_.size())) +
                    ">>",
                pagesObject_);
    return pagesObject_;
}

PdfCanvas::PdfCanvas(PdfFile& file, const PageGeometry& geometry) : engine_(std::make_unique<Engine>(file, geometry)) {}

PdfCanvas::~PdfCanvas() = default;

void PdfCanvas::passThroughJpeg(qint64 cacheKey, const QByteArray& jpeg) { engine_->passThroughJpeg(cacheKey, jpeg); }

void PdfCanvas::endPage(const QList<PageLink>& links) { engine_->endPage(links, true); }

int PdfCanvas::finish(const QList<PageLink>& links, int frontPages) { return engine_->finish(links, frontPages); }

const std::vector<int>& PdfCanvas::pageObjects() const { return engine_->pageObjects(); }

void PdfCanvas::setPageEntries(const QByteArray& entries) { engine_->setPageEntries(entries); }

void PdfCanvas::forgetPictures() { engine_->forgetPictures(); }

void PdfCanvas::setPrintedAnnotations(bool printed) { engine_->setPrintedAnnotations(printed); }

void PdfCanvas::setInMargins(bool margins) { engine_->setInMargins(margins); }

QPaintEngine* PdfCanvas::paintEngine() const { return engine_.get(); }

// Reports the text area, not the paper, as the device, so QPainter and the text layout see a page
// of text-area size in layout pixels. At 96 dpi, a text area 451.3 pt wide is 601 px and 159 mm.
int PdfCanvas::metric(PaintDeviceMetric metric) const
{
    const PageGeometry& g = engine_->geometry();
    const double pixels = g.dpi / 72.0;
    switch (metric) {
    case PdmWidth:
        return int(g.textArea.width() * pixels);
    case PdmHeight:
        return int(g.textArea.height() * pixels);
    case PdmWidthMM:
        return int(g.textArea.width() * 25.4 / 72);
    case PdmHeightMM:
        return int(g.textArea.height() * 25.4 / 72);
    case PdmNumColors:
        return INT_MAX;
    case PdmDepth:
        return 32;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY:
        return g.dpi;
    case PdmDevicePixelRatio:
        return 1;
    case PdmDevicePixelRatioScaled:
        return int(devicePixelRatioFScale());
    }
    return 0;
}

} // namespace qm::engine::pdf
