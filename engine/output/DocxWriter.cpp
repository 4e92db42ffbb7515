// WordprocessingML, Transitional: the text document walked as the RTF writer
// walks it (frames, tables, blocks, fragments), written as XML parts with
// QXmlStreamWriter and packed into a ZIP archive with libzip. Widths, pictures
// and fonts come from the same helpers as the RTF's, so both look alike.
#include "DocxWriter.h"

#include "ExportCopy.h"
#include "engine/document/Units.h"
#include "rtf/RtfColorTable.h"
#include "rtf/RtfFontTable.h"
#include "rtf/RtfPicture.h"
#include "rtf/RtfResourceLookup.h"
#include "rtf/RtfTableLayout.h"
#include "support/Failure.h"

#include <QHash>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>
#include <QXmlStreamWriter>

#include <zip.h>

#include <utility>
#include <vector>

namespace qm::engine {

namespace {

using namespace Qt::StringLiterals;

// Namespaces, relationship types and content types of the package.
const QString WordNs = u"http://schemas.openxmlformats.org/wordprocessingml/2006/main"_s;
const QString RelationshipNs = u"http://schemas.openxmlformats.org/officeDocument/2006/relationships"_s;
const QString PackageRelationshipNs = u"http://schemas.openxmlformats.org/package/2006/relationships"_s;
// RelationshipTypes and WordTypes are prefixes: a relationship or content type is completed by
// appending its last part, as in RelationshipTypes + "styles".
const QString RelationshipTypes = u"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"_s;
const QString WordTypes = u"application/vnd.openxmlformats-officedocument.wordprocessingml."_s;

// An EMU is 1/914400 inch and a twip 1/1440 inch, so one twip is 635 EMU: a picture 1440 twips
// wide is written with cx 914400.
constexpr int EmuPerTwip = 635;
// Every list level hangs its first line by this much, both in numbering.xml and in each list
// paragraph's own w:ind.
constexpr int HangingIndent = 360; // twips between a list's number and its text
// A table nested deeper than this, or one met with twice as many frames and cells open, is written
// flattened.
constexpr int MaxTableDepth = 64;  // deeper tables become the paragraphs of the innermost cell

// The bar at the left of a reply quote, as the RTF draws it.
constexpr int QuoteBarTwips = 30;
constexpr int QuoteBarSpaceTwips = 120;
constexpr QRgb QuoteBarColor = 0x729FCF;

bool isXmlCharacter(char32_t c)
{
    // The Char production of XML 1.0 for one code point: tab, line feed, carriage return and the
    // ranges above. Surrogates and U+FFFE and U+FFFF fall outside it.
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// Where the first character XML 1.0 forbids is (controls other than tab and
// line ends, unpaired surrogates, U+FFFE and U+FFFF); -1 when there is none.
qsizetype firstForbidden(QStringView text)
{
    // Most text lies between 0x20 and 0xD7FF and passes the first test at once. A high surrogate
    // followed by a low one is a valid pair and skips both units; any other surrogate, any
    // control, and U+FFFE or U+FFFF is reported as the first forbidden character.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 0x20 && c < 0xD800)
            continue;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            ++i;
            continue;
        }
        if (!isXmlCharacter(c) || QChar::isSurrogate(c))
            return i;
    }
    return -1;
}

QString withoutForbidden(QStringView text, qsizetype firstBad)
{
    // Copies the clean prefix at once, then keeps each valid pair and each allowed unit and drops
    // the rest: "a", U+0001, "b" gives "ab".
    QString safe;
    safe.reserve(text.size());
    safe += text.left(firstBad);
    for (qsizetype i = firstBad; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            safe += text[i];
            safe += text[++i];
        } else if (!QChar::isSurrogate(c) && isXmlCharacter(c)) {
            safe += text[i];
        }
    }
    return safe;
}

// The text without the characters XML 1.0 forbids; the same string, not a
// copy, when it has none.
QString xmlSafe(const QString& text)
{
    const qsizetype bad = firstForbidden(text);
    return bad < 0 ? text : withoutForbidden(text, bad);
}

QString xmlSafe(QStringView text)
{
    const qsizetype bad = firstForbidden(text);
    // A clean view becomes a new QString here; forbidden characters give a new string either way.
    return bad < 0 ? text.toString() : withoutForbidden(text, bad);
}

// QXmlStreamWriter into a byte array; every text and attribute value goes
// through xmlSafe first.
class Xml {
public:
    // The expected size only reserves the buffer. Every part starts with the same declaration,
    // standalone set to true.
    explicit Xml(qsizetype expectedSize = 1024) : m_writer(&m_bytes)
    {
        m_bytes.reserve(expectedSize);
        m_writer.writeStartDocument(u"1.0"_s, true);
    }
    void start(const QString& name) { m_writer.writeStartElement(name); }
    void end() { m_writer.writeEndElement(); }
    void empty(const QString& name) { m_writer.writeEmptyElement(name); }
    void attr(const QString& name, const QString& value) { m_writer.writeAttribute(name, xmlSafe(value)); }
    // A number needs no cleaning, so this overload skips xmlSafe.
    void attr(const QString& name, qint64 value) { m_writer.writeAttribute(name, QString::number(value)); }
    // <name w:val="value"/>
    void val(const QString& name, const QString& value)
    {
        empty(name);
        attr(u"w:val"_s, value);
    }
    void val(const QString& name, qint64 value)
    {
        empty(name);
        attr(u"w:val"_s, value);
    }
    void characters(const QString& text) { m_writer.writeCharacters(xmlSafe(text)); }
    void characters(QStringView text) { m_writer.writeCharacters(xmlSafe(text)); }
    // <name>text</name>
    void element(const QString& name, const QString& text)
    {
        start(name);
        characters(text);
        end();
    }
    QByteArray finish()
    {
        // writeEndDocument closes whatever is still open. The bytes are then moved out, so the Xml
        // must not be written to again.
        m_writer.writeEndDocument();
        return std::move(m_bytes);
    }

private:
    // m_bytes is declared before m_writer, because the writer is built on its address in the
    // constructor.
    QByteArray m_bytes;
    QXmlStreamWriter m_writer;
};

// An element that is written only when something goes into it: the first
// call opens it, the end of the scope closes it.
class LazyElement {
public:
    // Only a reference to the name is kept, so the name must outlive the element; the callers here
    // pass static QStrings.
    LazyElement(Xml& x, const QString& name) : m_x(x), m_name(name) {}
    ~LazyElement()
    {
        // Because it closes on scope exit, the element closes after everything its scope wrote; a
        // scope that wrote nothing leaves no element at all.
        if (m_open)
            m_x.end();
    }
    LazyElement(const LazyElement&) = delete;
    LazyElement& operator=(const LazyElement&) = delete;
    // Each call opens the element if needed and returns the Xml, so pPr().empty(...) writes a
    // child into it.
    Xml& operator()()
    {
        if (!m_open)
            m_x.start(m_name);
        m_open = true;
        return m_x;
    }

private:
    Xml& m_x;
    const QString& m_name;
    bool m_open = false;
};

// "RRGGBB"
QString hexColor(const QColor& color)
{
    static constexpr char16_t Digits[] = u"0123456789ABCDEF";
    // Six hexadecimal digits of the 24-bit RGB, highest first: shifts of 20, 16, and so on down to
    // 0 pick each nibble, so QColor(255, 128, 0) gives "FF8000". Alpha is dropped.
    const QRgb rgb = color.rgb();
    QString hex(6, Qt::Uninitialized);
    for (int i = 0; i < 6; ++i)
        hex[i] = QChar(Digits[(rgb >> (20 - 4 * i)) & 0xF]);
    return hex;
}

// Qt's relative font sizes (<small>, <big>, headings): factor per step.
qreal sizeAdjustmentFactor(int adjustment)
{
    // Steps -2 to 4 map to the seven factors, and steps beyond that are clamped: a step of -1
    // gives 0.8, and a step of 7 gives 2.4.
    static constexpr qreal Factors[7] = {0.7, 0.8, 1.0, 1.2, 1.5, 2.0, 2.4};
    return Factors[qBound(0, adjustment + 2, 6)];
}

int defaultHalfPoints(const QFont& font)
{
    // A font with no size of its own counts as 12 points. A pixel size is taken at three quarters
    // of a point, so 16 pixels give 12 points and 24 half points. The result is clamped to 2..3276
    // half points.
    qreal points = 12;
    if (font.pointSizeF() > 0)
        points = font.pointSizeF();
    else if (font.pixelSize() > 0)
        points = font.pixelSize() * 0.75;
    return qBound(2, qRound(points * 2), 3276);
}

QString borderStyle(int style)
{
    switch (style) {
    case QTextFrameFormat::BorderStyle_Dotted: return u"dotted"_s;
    case QTextFrameFormat::BorderStyle_Dashed: return u"dashed"_s;
    case QTextFrameFormat::BorderStyle_Double: return u"double"_s;
    case QTextFrameFormat::BorderStyle_DotDash: return u"dotDash"_s;
    case QTextFrameFormat::BorderStyle_DotDotDash: return u"dotDotDash"_s;
    case QTextFrameFormat::BorderStyle_Groove: return u"threeDEngrave"_s;
    case QTextFrameFormat::BorderStyle_Ridge: return u"threeDEmboss"_s;
    default: return u"single"_s; // inset and outset look best as a plain line
    }
}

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

bool isBullet(QTextListFormat::Style style)
{
    // An undefined style counts as a bullet, in line with numberFormat, which gives "bullet" for
    // it.
    return style == QTextListFormat::ListDisc || style == QTextListFormat::ListCircle ||
           style == QTextListFormat::ListSquare || style == QTextListFormat::ListStyleUndefined;
}

QString numberFormat(QTextListFormat::Style style)
{
    switch (style) {
    // Styles with no number format of their own, the bullets among them, fall to "bullet".
    case QTextListFormat::ListDecimal: return u"decimal"_s;
    case QTextListFormat::ListUpperRoman: return u"upperRoman"_s;
    case QTextListFormat::ListLowerRoman: return u"lowerRoman"_s;
    case QTextListFormat::ListUpperAlpha: return u"upperLetter"_s;
    case QTextListFormat::ListLowerAlpha: return u"lowerLetter"_s;
    default: return u"bullet"_s;
    }
}

QString bulletOf(QTextListFormat::Style style)
{
    switch (style) {
    case QTextListFormat::ListCircle: return u"\u25E6"_s; // white bullet
    case QTextListFormat::ListSquare: return u"\u25AA"_s; // small black square
    default: return u"\u2022"_s;                          // bullet
    }
}

// A number's prefix or suffix as a level text holds it: "%" starts a placeholder there.
QString cleanAffix(const QString& text) { return text.left(20).remove(u'%'); }

// The archive, built in memory. Entries keep the order they are added in and
// one fixed time (1 January 1980, the first a ZIP entry can hold), so the
// same document always gives the same bytes.
class Package {
public:
    Package()
    {
        // The archive is written into a growing memory buffer source, and ZIP_TRUNCATE starts it
        // empty. A failure to open counts as running out of memory.
        zip_error_t error;
        zip_error_init(&error);
        m_source = zip_source_buffer_create(nullptr, 0, 0, &error);
        if (m_source)
            m_zip = zip_open_from_source(m_source, ZIP_TRUNCATE, &error);
        zip_error_fini(&error);
        if (!m_zip) {
            zip_source_free(m_source);
            raise(err::OutOfMemory);
        }
        // zip_source_keep adds a reference, so the source outlives zip_close and finish can read
        // the finished bytes back from it.
        zip_source_keep(m_source);
    }
    ~Package()
    {
        // After finish, m_zip is null and only the source is freed; before finish, zip_discard
        // drops the unfinished archive.
        if (m_zip)
            zip_discard(m_zip);
        zip_source_free(m_source);
    }
    Package(const Package&) = delete;
    Package& operator=(const Package&) = delete;

    // Pictures are compressed already, and a small part gains little from it
    // for what setting up a compressor costs: those are stored as they are.
    void add(const char* name, QByteArray bytes, bool picture = false)
    {
        // Only parts of 2048 bytes or more that are not pictures are deflated, at level 1; all
        // others are stored.
        const bool compress = !picture && bytes.size() >= 2048;
        // zip_source_buffer with no freeing flag reads the bytes in place, so they must stay alive
        // until zip_close; m_data keeps them alive.
        m_data.push_back(std::move(bytes));
        const QByteArray& data = m_data.back();
        zip_source_t* source = zip_source_buffer(m_zip, data.constData(), zip_uint64_t(data.size()), 0);
        const zip_int64_t index = source ? zip_file_add(m_zip, name, source, 0) : -1;
        // A failed add frees its own source, because libzip takes over the source only when
        // zip_file_add succeeds.
        if (index < 0) {
            zip_source_free(source);
            raise(err::OutOfMemory);
        }
        constexpr zip_uint16_t Time = 0;                               // 00:00:00
        constexpr zip_uint16_t Date = (0 << 9) | (1 << 5) | 1;         // 1980-01-01
        // The DOS date packs the year less 1980 in bits 9 and up, the month in bits 5 to 8 and the
        // day in bits 0 to 4, so (0, 1, 1) is the first day a ZIP entry can hold.
        if (zip_set_file_compression(m_zip, zip_uint64_t(index), compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE,
                                     compress ? 1 : 0) != 0 ||
            zip_file_set_dostime(m_zip, zip_uint64_t(index), Time, Date, 0) != 0)
            raise(err::OutOfMemory);
    }

    QByteArray finish()
    {
        // m_zip is cleared first, so the destructor neither discards nor closes the archive again;
        // a failed close is discarded here instead.
        zip_t* zip = std::exchange(m_zip, nullptr);
        if (zip_close(zip) != 0) {
            zip_discard(zip);
            raise(err::OutOfMemory);
        }
        zip_stat_t stat;
        zip_stat_init(&stat);
        QByteArray bytes;
        // The closed archive lives in the kept source: stat gives its size, then one read takes
        // the whole of it, and a short read fails.
        if (zip_source_stat(m_source, &stat) != 0 || zip_source_open(m_source) != 0)
            raise(err::OutOfMemory);
        bytes.resize(qsizetype(stat.size));
        const zip_int64_t read = zip_source_read(m_source, bytes.data(), stat.size);
        zip_source_close(m_source);
        if (read != zip_int64_t(stat.size))
            raise(err::OutOfMemory);
        return bytes;
    }

private:
    zip_source_t* m_source = nullptr;
    zip_t* m_zip = nullptr;
    std::vector<QByteArray> m_data; // each stays until the archive is closed
};

// The relationships of one part: the fixed ones first, then links and pictures
// as the text meets them.
class Relationships {
public:
    // Ids are "rId" followed by the entry's 1-based place: the first add gives rId1 and the third
    // gives rId3. xml() numbers them the same way, so an id returned here matches the part written
    // later.
    QString add(const QString& type, const QString& target, bool external = false)
    {
        m_entries.append({type, target, external});
        return u"rId"_s + QString::number(m_entries.size());
    }
    QByteArray xml() const
    {
        Xml x;
        x.start(u"Relationships"_s);
        x.attr(u"xmlns"_s, PackageRelationshipNs);
        for (qsizetype i = 0; i < m_entries.size(); ++i) {
            x.empty(u"Relationship"_s);
            x.attr(u"Id"_s, u"rId"_s + QString::number(i + 1));
            x.attr(u"Type"_s, m_entries[i].type);
            x.attr(u"Target"_s, m_entries[i].target);
            // Only links are external; pictures and fixed parts are paths inside the package,
            // relative to the part.
            if (m_entries[i].external)
                x.attr(u"TargetMode"_s, u"External"_s);
        }
        x.end();
        return x.finish();
    }

private:
    struct Entry {
        QString type;
        QString target;
        bool external;
    };
    QList<Entry> m_entries;
};

struct Picture {
    // What PictureFromResource made of the resource: its kind, its bytes and its pixel size.
    RtfPictureData data;
    QString part;         // its name in the package, below word/; empty until it is shown
    QString relationship;
};

// There is one entry per QTextList met, in the order met; its place plus 1 is its numId.
struct ListEntry {
    QTextListFormat::Style style;
    // From 0 to 8: the list format's indent less 1.
    int level;
    // Prefix and suffix are cleaned by cleanAffix; the suffix is "." when the format sets none.
    QString prefix;
    QString suffix;
    int start = 1;
};

// The body of word/document.xml, and what it needs from the other parts: the
// fonts, lists, links and pictures it meets.
class Body {
public:
    // The fonts start with the default font's families (or its one family), so font index 0 is the
    // document's default face. The XML buffer is reserved at six bytes per character plus 4096.
    Body(const QTextDocument& document, const RtfResourceLookup& resources, Relationships& relationships,
         const PageSetup& page)
        : m_document(document), m_resources(resources), m_relationships(relationships),
          m_fonts(document.defaultFont().families().isEmpty() ? QStringList{document.defaultFont().family()}
                                                              : document.defaultFont().families()),
          m_defaultHalfPoints(defaultHalfPoints(document.defaultFont())),
          m_indentStep(qMax(1, PixelsToTwips(document.indentWidth()))), m_textWidth(page.textWidth()),
          m_x(qsizetype(document.characterCount()) * 6 + 4096)
    {
    }

    QByteArray write(const PageSetup& page)
    {
        // The drawing namespaces are declared on the root, so every picture's wp, a and pic
        // elements can use them.
        m_x.start(u"w:document"_s);
        m_x.attr(u"xmlns:w"_s, WordNs);
        m_x.attr(u"xmlns:r"_s, RelationshipNs);
        m_x.attr(u"xmlns:wp"_s, u"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing"_s);
        m_x.attr(u"xmlns:a"_s, u"http://schemas.openxmlformats.org/drawingml/2006/main"_s);
        m_x.attr(u"xmlns:pic"_s, u"http://schemas.openxmlformats.org/drawingml/2006/picture"_s);
        m_x.start(u"w:body"_s);
        Flow flow;
        flow.width = m_textWidth;
        // The body ends with a paragraph even when the document ends with a table or is empty, and
        // sectPr comes after that paragraph.
        if (!writeFrame(m_document.rootFrame(), flow))
            m_x.empty(u"w:p"_s);
        m_x.start(u"w:sectPr"_s);
        // Page size and margins come straight from the page setup, in twips. Header and footer
        // distances are 720 twips, half an inch, and there is no gutter.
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

    QByteArray stylesXml() const;
    QByteArray fontTableXml() const;
    QByteArray numberingXml() const; // empty when the document has no list
    // The pictures in the package, in the order of their names there.
    QList<const Picture*> pictures() const
    {
        // m_packed holds indexes into m_pictures in the order they were shown, which is also the
        // order of their numbered part names.
        QList<const Picture*> packed;
        for (const int index : m_packed)
            packed.append(&m_pictures[size_t(index)]);
        return packed;
    }

private:
    // depth counts the tables around the text; previousBottom is the space below the paragraph
    // before, and it is cleared after a table.
    struct Flow {
        int depth = 0;      // table nesting
        int width = 0;      // twips the text may take
        QColor shade;       // the cell's shading, not repeated on its text
        int previousBottom = 0;
    };
    struct Slot; // one cell position of a table row
    // The numId and level a list paragraph names, and the extra left indent of that level.
    struct Placement {
        int numId = 0;
        int level = 0;
        int indent = 0;
    };

    bool writeFrame(QTextFrame* frame, Flow& flow);
    void writeChildFrame(QTextFrame* child, Flow& flow);
    void writeFlattened(QTextFrame* frame, Flow& flow);
    void writeBlock(const QTextBlock& block, Flow& flow);
    void writeParagraphProperties(const QTextBlock& block, Flow& flow);
    void writeFragments(const QTextBlock& block, const Flow& flow);
    void writeFragment(const QTextFragment& fragment, const Flow& flow);
    // The run's properties; the parent is opened first when there are any.
    void writeRunProperties(const QTextCharFormat& format, const Flow& flow, LazyElement* parent = nullptr);
    void writeRunText(QStringView text);
    void writePicture(const QTextImageFormat& image, const Flow& flow);
    void writeTable(QTextTable* table, Flow& flow);
    void writeCell(const QTextTableCell& cell, Flow& flow);
    void writeBorder(const QString& side, qreal widthPixels, int style, const QBrush& brush);
    int halfPointsOf(const QTextCharFormat& format) const;
    Placement place(const QTextList* list);
    QString linkRelationship(const QString& target);

    const QTextDocument& m_document;
    const RtfResourceLookup& m_resources;
    Relationships& m_relationships;
    RtfFontTable m_fonts;
    const int m_defaultHalfPoints;
    const int m_indentStep;
    const int m_textWidth;
    Xml m_x;
    int m_recursion = 0;
    bool m_pageBreakPending = false; // the paragraph before asked for a break after it
    int m_drawings = 0;              // ids of the pictures shown, each unique
    QList<ListEntry> m_lists;
    // Maps each QTextList to its place in m_lists, so every item of one list shares a numId.
    QHash<const QTextList*, int> m_listIndex;
    QHash<QString, QString> m_links; // target → relationship
    std::vector<Picture> m_pictures;     // each picture the text names, once
    QHash<QString, int> m_pictureIndex;  // its name → its place in m_pictures
    QList<int> m_packed;                 // the ones shown, in the order they are met
};

struct Body::Slot {
    QTextTableCell cell;
    bool continuation = false; // covered by a cell of a row above
    int width = 0;
    QColor shade;              // invalid for none
};

// Frames other than tables add no markup: their items are written inline. The result tells whether
// the last item was a paragraph.
bool Body::writeFrame(QTextFrame* frame, Flow& flow)
{
    bool wroteParagraph = false;
    for (auto it = frame->begin(); !it.atEnd(); ++it) {
        if (QTextFrame* child = it.currentFrame()) {
            writeChildFrame(child, flow);
            wroteParagraph = false;
        } else if (const QTextBlock block = it.currentBlock(); block.isValid()) {
            writeBlock(block, flow);
            wroteParagraph = true;
        }
    }
    return wroteParagraph;
}

void Body::writeChildFrame(QTextFrame* child, Flow& flow)
{
    // Tables check their own depth. Other frames count one level of m_recursion and are flattened
    // past twice MaxTableDepth.
    if (auto* table = qobject_cast<QTextTable*>(child)) {
        writeTable(table, flow);
    } else if (m_recursion >= 2 * MaxTableDepth) {
        writeFlattened(child, flow);
    } else {
        ++m_recursion;
        writeFrame(child, flow);
        --m_recursion;
    }
}

void Body::writeFlattened(QTextFrame* frame, Flow& flow)
{
    // Every block between the frame's first and last positions, nested tables and frames included,
    // becomes a plain paragraph of the current flow.
    const int end = frame->lastPosition();
    for (QTextBlock block = m_document.findBlock(frame->firstPosition()); block.isValid() && block.position() <= end;
         block = block.next())
        writeBlock(block, flow);
}

void Body::writeBlock(const QTextBlock& block, Flow& flow)
{
    m_x.start(u"w:p"_s);
    // Properties are written before the runs, since w:pPr is the paragraph's first child.
    writeParagraphProperties(block, flow);
    writeFragments(block, flow);
    m_x.end();
}

void Body::writeParagraphProperties(const QTextBlock& block, Flow& flow)
{
    const QTextBlockFormat format = block.blockFormat();
    static const QString Name = u"w:pPr"_s;
    // pPr is written only when some property opens it; a paragraph with no properties has no w:pPr
    // at all.
    LazyElement pPr(m_x, Name);
    if (format.nonBreakableLines())
        pPr().empty(u"w:keepLines"_s);
    // The pending break is read before the next statement replaces it with this paragraph's own
    // break-after.
    if ((format.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore) || m_pageBreakPending)
        pPr().empty(u"w:pageBreakBefore"_s);
    // A break after a paragraph is a break before the next one.
    m_pageBreakPending = (format.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysAfter) != 0;

    // The left indent in twips: the left margin plus the indent level times the document's indent
    // width.
    int left = PixelsToTwips(format.leftMargin() + format.indent() * m_document.indentWidth());
    int first = PixelsToTwips(format.textIndent());
    const int right = PixelsToTwips(format.rightMargin());
    const QTextList* list = block.textList();
    Placement placement;
    if (list) {
        // A list paragraph adds its level's indent and hangs by HangingIndent, dropping any text
        // indent: level 0 with an indent step of 600 gives left 600 and hanging 360.
        placement = place(list);
        left += placement.indent;
        first = -HangingIndent;
        pPr().start(u"w:numPr"_s);
        pPr().val(u"w:ilvl"_s, placement.level);
        pPr().val(u"w:numId"_s, placement.numId);
        pPr().end();
    }

    // A quote is any paragraph whose quote level is above 0; a rule is any paragraph with a
    // trailing horizontal ruler width set.
    const bool quote = format.intProperty(QuoteLevelProperty) > 0;
    const bool rule = format.hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth);
    if (quote || rule) {
        pPr().start(u"w:pBdr"_s);
        if (quote) {
            // A reply quote: a bar at its left, as mail readers draw it. A list
            // item of a quote keeps the bar where the quote's text begins.
            const int listRoom = list ? placement.indent + qMin(0, first) : 0;
            // The bar is 12 eighths of a point (30 twips). Its space, in points, is the bar space
            // plus the list room, capped at 31: an item with indent 600 and first -360 gets (120 +
            // 240) / 20 = 18.
            pPr().empty(u"w:left"_s);
            pPr().attr(u"w:val"_s, u"single"_s);
            pPr().attr(u"w:sz"_s, QuoteBarTwips * 8 / 20);
            pPr().attr(u"w:space"_s, qMin(31, (QuoteBarSpaceTwips + qMax(0, listRoom)) / 20));
            pPr().attr(u"w:color"_s, hexColor(QColor(QuoteBarColor)));
        }
        if (rule) {
            // A rule across the whole text width: the bottom border of the paragraph.
            pPr().empty(u"w:bottom"_s);
            // A single line, 6 eighths of a point thick, one point below the text.
            pPr().attr(u"w:val"_s, u"single"_s);
            pPr().attr(u"w:sz"_s, 6);
            pPr().attr(u"w:space"_s, 1);
            pPr().attr(u"w:color"_s, u"auto"_s);
        }
        pPr().end();
    }
    // A paragraph shading equal to its cell's shading is left to the cell.
    if (IsVisibleBrush(format.background()) && format.background().color().rgb() != flow.shade.rgb()) {
        pPr().empty(u"w:shd"_s);
        pPr().attr(u"w:val"_s, u"clear"_s);
        pPr().attr(u"w:color"_s, u"auto"_s);
        pPr().attr(u"w:fill"_s, hexColor(format.background().color()));
    }
    if (format.layoutDirection() == Qt::RightToLeft)
        pPr().empty(u"w:bidi"_s);

    // Qt lets the space below a paragraph and the space above the next overlap.
    const int top = qMax(0, PixelsToTwips(format.topMargin()));
    const int bottom = qMax(0, PixelsToTwips(format.bottomMargin()));
    // A top of 300 after a bottom of 200 gives before 100; the space below is kept whole and
    // remembered for the next paragraph.
    const int before = qMax(0, top - flow.previousBottom);
    flow.previousBottom = bottom;
    int line = 0;
    QString lineRule;
    const qreal height = format.lineHeight();
    switch (format.lineHeightType()) {
    case QTextBlockFormat::ProportionalHeight:
        if (height > 0 && qRound(height) != 100) {
            // Proportional heights become 240ths of a line under rule auto: 150 gives 360, clamped
            // to 1..31680. A height of 100 is single spacing, the default, and writes nothing.
            line = qBound(1, qRound(240 * height / 100), 31680);
            lineRule = u"auto"_s;
        }
        break;
    case QTextBlockFormat::FixedHeight:
        if (height > 0) {
            line = qMax(1, PixelsToTwips(height));
            lineRule = u"exact"_s;
        }
        break;
    case QTextBlockFormat::MinimumHeight:
        if (height > 0) {
            line = qMax(1, PixelsToTwips(height));
            lineRule = u"atLeast"_s;
        }
        break;
    // With 24 default half points, the line starts from 288 twips, 1.2 times a 12-point size, and
    // the distance is added to that.
    case QTextBlockFormat::LineDistanceHeight:
        if (height > 0) {
            // the usual line of the default font plus the extra distance
            line = m_defaultHalfPoints * 12 + PixelsToTwips(height);
            lineRule = u"atLeast"_s;
        }
        break;
    default: break;
    }
    // w:spacing and w:ind appear only when some value differs from the defaults set in styles.xml:
    // no space after, single lines and no indent.
    if (before > 0 || bottom > 0 || line > 0) {
        pPr().empty(u"w:spacing"_s);
        if (before > 0)
            pPr().attr(u"w:before"_s, before);
        if (bottom > 0)
            pPr().attr(u"w:after"_s, bottom);
        if (line > 0) {
            pPr().attr(u"w:line"_s, line);
            pPr().attr(u"w:lineRule"_s, lineRule);
        }
    }
    if (left != 0 || right != 0 || first != 0) {
        pPr().empty(u"w:ind"_s);
        if (left != 0)
            pPr().attr(u"w:left"_s, left);
        if (right != 0)
            pPr().attr(u"w:right"_s, right);
        // A positive first indent is a first-line indent; a negative one is a hanging indent of
        // its size.
        if (first > 0)
            pPr().attr(u"w:firstLine"_s, first);
        else if (first < 0)
            pPr().attr(u"w:hanging"_s, -first);
    }
    const Qt::Alignment alignment = format.alignment() & Qt::AlignHorizontal_Mask;
    // Center wins over justify, and justify over right; left is the default and writes no w:jc.
    if (alignment & Qt::AlignHCenter)
        pPr().val(u"w:jc"_s, u"center"_s);
    else if (alignment & Qt::AlignJustify)
        pPr().val(u"w:jc"_s, u"both"_s);
    else if (alignment & Qt::AlignRight)
        pPr().val(u"w:jc"_s, u"right"_s);
    // This goes last and opens pPr only when the paragraph mark has a format of its own.
    writeRunProperties(block.charFormat(), flow, &pPr); // the paragraph mark
}

QString Body::linkRelationship(const QString& target)
{
    // Each distinct target gets one external hyperlink relationship, however many links use it.
    auto found = m_links.constFind(target);
    if (found == m_links.constEnd())
        found = m_links.insert(target, m_relationships.add(RelationshipTypes + u"hyperlink"_s, target, true));
    return *found;
}

void Body::writeFragments(const QTextBlock& block, const Flow& flow)
{
    for (QTextBlock::iterator it = block.begin(); !it.atEnd();) {
        const QTextCharFormat format = it.fragment().charFormat();
        // A link spans the consecutive fragments with the same href. The current fragment is the
        // inner loop's first, since its href matches.
        if (format.isAnchor() && !format.anchorHref().isEmpty()) {
            const QString href = format.anchorHref();
            // Links within the document stay text, as in the RTF.
            const QString target = SafeLinkTarget(href);
            // A target that SafeLinkTarget leaves empty, or one that starts with "#", leaves the
            // fragment as plain text.
            if (!target.isEmpty() && !target.startsWith(u'#')) {
                m_x.start(u"w:hyperlink"_s);
                m_x.attr(u"r:id"_s, linkRelationship(target));
                for (; !it.atEnd(); ++it) {
                    const QTextCharFormat next = it.fragment().charFormat();
                    // Fragments are compared by href, not by target, so two hrefs with the same
                    // target stay two links that share one relationship.
                    if (!next.isAnchor() || next.anchorHref() != href)
                        break;
                    writeFragment(it.fragment(), flow);
                }
                m_x.end();
                continue;
            }
        }
        writeFragment(it.fragment(), flow);
        ++it;
    }
}

void Body::writeFragment(const QTextFragment& fragment, const Flow& flow)
{
    const QTextCharFormat format = fragment.charFormat();
    const QString text = fragment.text();
    // An image fragment can hold several object replacement characters, one picture each; its
    // other characters are dropped.
    if (format.isImageFormat()) {
        for (const QChar c : text) {
            if (c == QChar::ObjectReplacementCharacter)
                writePicture(format.toImageFormat(), flow);
        }
        return;
    }
    m_x.start(u"w:r"_s);
    // Each run gets its own w:rPr when its format differs from the defaults; runs carry no style.
    writeRunProperties(format, flow);
    writeRunText(text);
    m_x.end();
}

void Body::writeRunText(QStringView text)
{
    qsizetype start = 0;
    // flush writes text from start up to end as one w:t. It adds xml:space preserve when spaces at
    // the ends or a double space would otherwise be collapsed, and an empty piece writes nothing.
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
    // Tabs become w:tab, every kind of line break becomes w:br, and object replacement characters
    // are dropped: "a", a tab, then "b " gives w:t "a", w:tab, then w:t "b " with its space
    // preserved.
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
        // The next piece begins past a special character only after one has been met.
        start = i + 1;
    }
    flush(text.size());
}

int Body::halfPointsOf(const QTextCharFormat& format) const
{
    // A size of its own wins over the relative size of the element (a heading
    // with a style sheet's font size shows at that size, as in browsers).
    qreal points = m_defaultHalfPoints / 2.0;
    if (format.hasProperty(QTextFormat::FontPointSize) && format.fontPointSize() > 0)
        points = format.fontPointSize();
    else if (format.hasProperty(QTextFormat::FontPixelSize) && format.intProperty(QTextFormat::FontPixelSize) > 0)
        points = format.intProperty(QTextFormat::FontPixelSize) * 0.75;
    else if (format.hasProperty(QTextFormat::FontSizeAdjustment))
        points *= sizeAdjustmentFactor(format.intProperty(QTextFormat::FontSizeAdjustment));
    // A 12-point default with a relative step of -1 gives 9.6 points, which is 19 half points; a
    // size of its own ignores the step. The result is clamped like the default's.
    return qBound(2, qRound(points * 2), 3276);
}

void Body::writeRunProperties(const QTextCharFormat& format, const Flow& flow, LazyElement* parent)
{
    int font = 0;
    // Font index 0 is the document's default face and writes no w:rFonts. A family list names its
    // font in the font table, and fixed pitch with no family list falls to Courier New.
    if (format.hasProperty(QTextFormat::FontFamilies))
        font = m_fonts.indexOf(format.property(QTextFormat::FontFamilies).toStringList());
    else if (format.fontFixedPitch())
        font = m_fonts.indexOf({u"Courier New"_s});
    const bool bold = format.hasProperty(QTextFormat::FontWeight) && format.fontWeight() >= QFont::DemiBold;
    const bool italic = format.fontItalic();
    const QFont::Capitalization caps = format.fontCapitalization();
    const bool strike = format.fontStrikeOut();
    const bool color = IsVisibleBrush(format.foreground());
    const int halfPoints = halfPointsOf(format);
    QTextCharFormat::UnderlineStyle underline = QTextCharFormat::NoUnderline;
    // An underline style of its own wins over the plain underline flag.
    if (format.hasProperty(QTextFormat::TextUnderlineStyle))
        underline = format.underlineStyle();
    else if (format.fontUnderline())
        underline = QTextCharFormat::SingleUnderline;
    // A cell's shading is written once, on the cell, not again on its text.
    const bool shade = IsVisibleBrush(format.background()) &&
                       !(flow.shade.isValid() && format.background().color().rgb() == flow.shade.rgb());
    const QTextCharFormat::VerticalAlignment vertical = format.verticalAlignment();
    const bool script = vertical == QTextCharFormat::AlignSuperScript || vertical == QTextCharFormat::AlignSubScript;
    // A run with nothing to say writes no w:rPr, and for a paragraph mark it leaves the
    // paragraph's w:pPr unopened.
    if (font == 0 && !bold && !italic && caps == QFont::MixedCase && !strike && !color &&
        halfPoints == m_defaultHalfPoints && underline == QTextCharFormat::NoUnderline && !shade && !script)
        return;
    // The parent opens first, so that w:rPr nests inside the paragraph's w:pPr.
    if (parent)
        (*parent)();

    m_x.start(u"w:rPr"_s);
    if (font != 0) {
        m_x.empty(u"w:rFonts"_s);
        const QString& name = m_fonts.name(font);
        m_x.attr(u"w:ascii"_s, name);
        m_x.attr(u"w:hAnsi"_s, name);
        m_x.attr(u"w:cs"_s, name);
    }
    if (bold)
        m_x.empty(u"w:b"_s);
    if (italic)
        m_x.empty(u"w:i"_s);
    if (caps == QFont::AllUppercase)
        m_x.empty(u"w:caps"_s);
    else if (caps == QFont::SmallCaps)
        m_x.empty(u"w:smallCaps"_s);
    if (strike)
        m_x.empty(u"w:strike"_s);
    if (color)
        m_x.val(u"w:color"_s, hexColor(format.foreground().color()));
    // The size is written only when it differs from the default in styles.xml; w:szCs repeats it
    // for complex scripts.
    if (halfPoints != m_defaultHalfPoints) {
        m_x.val(u"w:sz"_s, halfPoints);
        m_x.val(u"w:szCs"_s, halfPoints);
    }
    if (underline != QTextCharFormat::NoUnderline)
        m_x.val(u"w:u"_s, underlineStyle(underline));
    if (shade) {
        m_x.empty(u"w:shd"_s);
        m_x.attr(u"w:val"_s, u"clear"_s);
        m_x.attr(u"w:color"_s, u"auto"_s);
        m_x.attr(u"w:fill"_s, hexColor(format.background().color()));
    }
    if (script)
        m_x.val(u"w:vertAlign"_s, vertical == QTextCharFormat::AlignSuperScript ? u"superscript"_s : u"subscript"_s);
    m_x.end();
}

void Body::writePicture(const QTextImageFormat& image, const Flow& flow)
{
    const QString name = image.name();
    // Pictures are looked up once per name; later uses of the same name share the entry and its
    // part.
    int index = m_pictureIndex.value(name, -1);
    if (index < 0) {
        index = int(m_pictures.size());
        m_pictures.push_back(Picture{PictureFromResource(m_resources.image(name)), {}, {}});
        m_pictureIndex.insert(name, index);
    }
    const QString alt = image.property(QTextFormat::ImageAltText).toString();
    Picture& picture = m_pictures[size_t(index)];
    // A resource that gives no picture is written as its alt text, or as nothing when there is
    // none.
    if (picture.data.kind == RtfPictureData::None) {
        if (!alt.isEmpty()) {
            m_x.start(u"w:r"_s);
            writeRunText(alt);
            m_x.end();
        }
        return;
    }
    // A picture gets its part and relationship the first time it is shown, so unshown ones never
    // enter the package: the first shown becomes media/image1, the second media/image2.
    if (picture.part.isEmpty()) {
        m_packed.append(index);
        picture.part = u"media/image"_s + QString::number(m_packed.size()) +
                       (picture.data.kind == RtfPictureData::Jpeg ? u".jpeg"_s : u".png"_s);
        picture.relationship = m_relationships.add(RelationshipTypes + u"image"_s, picture.part);
    }
    // The size in twips is worked out against the width of the text around it, at least 1 twip,
    // and is then turned into EMU.
    const QSize twips = PictureSizeTwips(image, picture.data.pixels, qMax(1, flow.width));
    const qint64 cx = qint64(twips.width()) * EmuPerTwip;
    const qint64 cy = qint64(twips.height()) * EmuPerTwip;
    // Each drawing gets a new id, even when it repeats a picture already shown; docPr and cNvPr
    // share that id.
    const int id = ++m_drawings;
    const QString pictureName = u"Picture "_s + QString::number(id);

    m_x.start(u"w:r"_s);
    m_x.start(u"w:drawing"_s);
    m_x.start(u"wp:inline"_s);
    // An inline picture with no distance from the text around it.
    for (const QString& side : {u"distT"_s, u"distB"_s, u"distL"_s, u"distR"_s})
        m_x.attr(side, 0);
    m_x.empty(u"wp:extent"_s);
    m_x.attr(u"cx"_s, cx);
    m_x.attr(u"cy"_s, cy);
    m_x.empty(u"wp:docPr"_s);
    m_x.attr(u"id"_s, id);
    m_x.attr(u"name"_s, pictureName);
    if (!alt.isEmpty())
        m_x.attr(u"descr"_s, alt);
    m_x.start(u"wp:cNvGraphicFramePr"_s);
    m_x.empty(u"a:graphicFrameLocks"_s);
    m_x.attr(u"noChangeAspect"_s, 1);
    m_x.end();
    m_x.start(u"a:graphic"_s);
    m_x.start(u"a:graphicData"_s);
    m_x.attr(u"uri"_s, u"http://schemas.openxmlformats.org/drawingml/2006/picture"_s);
    m_x.start(u"pic:pic"_s);
    m_x.start(u"pic:nvPicPr"_s);
    m_x.empty(u"pic:cNvPr"_s);
    m_x.attr(u"id"_s, id);
    m_x.attr(u"name"_s, pictureName);
    if (!alt.isEmpty())
        m_x.attr(u"descr"_s, alt);
    m_x.empty(u"pic:cNvPicPr"_s);
    m_x.end(); // nvPicPr
    m_x.start(u"pic:blipFill"_s);
    m_x.empty(u"a:blip"_s);
    // The blip names the image part through the relationship made when the picture was first
    // shown.
    m_x.attr(u"r:embed"_s, picture.relationship);
    m_x.start(u"a:stretch"_s);
    m_x.empty(u"a:fillRect"_s);
    m_x.end();
    m_x.end(); // blipFill
    m_x.start(u"pic:spPr"_s);
    m_x.start(u"a:xfrm"_s);
    m_x.empty(u"a:off"_s);
    m_x.attr(u"x"_s, 0);
    m_x.attr(u"y"_s, 0);
    m_x.empty(u"a:ext"_s);
    m_x.attr(u"cx"_s, cx);
    m_x.attr(u"cy"_s, cy);
    m_x.end(); // xfrm
    m_x.start(u"a:prstGeom"_s);
    m_x.attr(u"prst"_s, u"rect"_s);
    m_x.empty(u"a:avLst"_s);
    m_x.end();
    m_x.end(); // spPr
    m_x.end(); // pic
    m_x.end(); // graphicData
    m_x.end(); // graphic
    m_x.end(); // inline
    m_x.end(); // drawing
    m_x.end(); // r
}

void Body::writeBorder(const QString& side, qreal widthPixels, int style, const QBrush& brush)
{
    m_x.empty(side);
    // A width that is zero, negative or not a number, or a border with no style, gives w:val nil,
    // so the side has no border even where the table has one.
    if (!(widthPixels > 0) || style == QTextFrameFormat::BorderStyle_None) {
        m_x.attr(u"w:val"_s, u"nil"_s);
        return;
    }
    // The style maps through borderStyle. One pixel gives a size of 6 eighths of a point, and
    // sizes are clamped to 2..96.
    m_x.attr(u"w:val"_s, borderStyle(style));
    // eighths of a point; a CSS pixel is three quarters of a point
    m_x.attr(u"w:sz"_s, qBound(2, qRound(widthPixels * 6), 96));
    // An invisible brush leaves the colour automatic.
    m_x.attr(u"w:color"_s, IsVisibleBrush(brush) ? hexColor(brush.color()) : u"auto"_s);
}

void Body::writeTable(QTextTable* table, Flow& flow)
{
    const int depth = flow.depth + 1;
    // A flattened table writes no w:tbl: its cells' paragraphs join the outer flow.
    if (depth > MaxTableDepth || m_recursion >= 2 * MaxTableDepth) {
        writeFlattened(table, flow);
        return;
    }
    const QTextTableFormat format = table->format();
    // layout.width(), left, padding, columns and spanWidth below all come from this one layout,
    // fitted to the flow's width.
    const RtfTableLayout layout = LayoutTable(*table, flow.width, m_defaultHalfPoints * 5);
    const QColor tableShade = IsVisibleBrush(format.background()) ? format.background().color() : QColor();
    const int columns = table->columns();
    // The table's border width in pixels, passed to writeBorder as the cells' widths are.
    const qreal border = format.border();
    const int tableStyle = format.borderStyle();

    m_x.start(u"w:tbl"_s);
    m_x.start(u"w:tblPr"_s);
    m_x.empty(u"w:tblW"_s);
    // Width and indent are absolute twips (dxa), and a fixed tblLayout keeps the grid's column
    // widths as written.
    m_x.attr(u"w:w"_s, layout.width());
    m_x.attr(u"w:type"_s, u"dxa"_s);
    const Qt::Alignment alignment = format.alignment() & Qt::AlignHorizontal_Mask;
    if (alignment & Qt::AlignHCenter)
        m_x.val(u"w:jc"_s, u"center"_s);
    else if (alignment & Qt::AlignRight)
        m_x.val(u"w:jc"_s, u"right"_s);
    // The space between cells: half of it on each side of a cell.
    if (const int spacing = PixelsToTwips(format.cellSpacing()) / 2; spacing > 0) {
        m_x.empty(u"w:tblCellSpacing"_s);
        m_x.attr(u"w:w"_s, spacing);
        m_x.attr(u"w:type"_s, u"dxa"_s);
    }
    m_x.empty(u"w:tblInd"_s);
    m_x.attr(u"w:w"_s, layout.left);
    m_x.attr(u"w:type"_s, u"dxa"_s);
    if (border > 0 && tableStyle != QTextFrameFormat::BorderStyle_None) {
        // The table's own border around it; its cells framed by a thin line.
        m_x.start(u"w:tblBorders"_s);
        for (const QString& side : {u"w:top"_s, u"w:left"_s, u"w:bottom"_s, u"w:right"_s})
            writeBorder(side, border, tableStyle, format.borderBrush());
        for (const QString& side : {u"w:insideH"_s, u"w:insideV"_s})
            writeBorder(side, 1, tableStyle, format.borderBrush());
        m_x.end();
    }
    m_x.empty(u"w:tblLayout"_s);
    m_x.attr(u"w:type"_s, u"fixed"_s);
    m_x.start(u"w:tblCellMar"_s);
    // Each cell's default margins are the layout's padding; a cell with padding of its own
    // overrides single sides in w:tcMar.
    for (const QString& side : {u"w:top"_s, u"w:left"_s, u"w:bottom"_s, u"w:right"_s}) {
        m_x.empty(side);
        m_x.attr(u"w:w"_s, layout.padding);
        m_x.attr(u"w:type"_s, u"dxa"_s);
    }
    m_x.end(); // tblCellMar
    m_x.end(); // tblPr
    m_x.start(u"w:tblGrid"_s);
    for (const int width : layout.columns) {
        m_x.empty(u"w:gridCol"_s);
        m_x.attr(u"w:w"_s, width);
    }
    m_x.end();

    struct Side {
        QString name;
        QTextFormat::Property width, style, brush, padding;
    };
    // Maps each cell side to its border width, style, brush and padding properties, for
    // w:tcBorders and w:tcMar alike.
    static const Side Sides[4] = {
        {u"w:top"_s, QTextFormat::TableCellTopBorder, QTextFormat::TableCellTopBorderStyle,
         QTextFormat::TableCellTopBorderBrush, QTextFormat::TableCellTopPadding},
        {u"w:left"_s, QTextFormat::TableCellLeftBorder, QTextFormat::TableCellLeftBorderStyle,
         QTextFormat::TableCellLeftBorderBrush, QTextFormat::TableCellLeftPadding},
        {u"w:bottom"_s, QTextFormat::TableCellBottomBorder, QTextFormat::TableCellBottomBorderStyle,
         QTextFormat::TableCellBottomBorderBrush, QTextFormat::TableCellBottomPadding},
        {u"w:right"_s, QTextFormat::TableCellRightBorder, QTextFormat::TableCellRightBorderStyle,
         QTextFormat::TableCellRightBorderBrush, QTextFormat::TableCellRightPadding},
    };

    QList<Slot> rowSlots;
    for (int row = 0; row < table->rows(); ++row) {
        rowSlots.clear();
        for (int column = 0; column < columns; ++column) {
            // cellAt returns a spanning cell at each position it covers: a position covered from
            // the left is skipped, and one covered from a row above is written as a vMerge
            // continuation.
            const QTextTableCell cell = table->cellAt(row, column);
            if (!cell.isValid() || cell.column() != column)
                continue; // covered by a cell to the left
            Slot slot;
            slot.cell = cell;
            slot.continuation = cell.row() != row;
            slot.width = layout.spanWidth(column, qMax(1, cell.columnSpan()));
            const QBrush background = cell.format().background();
            // Each slot's shading is its own visible background, else the table's, else invalid.
            slot.shade = IsVisibleBrush(background) ? background.color() : tableShade;
            rowSlots.append(slot);
        }
        if (rowSlots.isEmpty())
            continue;

        m_x.start(u"w:tr"_s);
        // Rows within the header count are marked w:tblHeader, so they repeat at the top of each
        // page the table crosses.
        if (row < format.headerRowCount()) {
            m_x.start(u"w:trPr"_s);
            m_x.empty(u"w:tblHeader"_s);
            m_x.end();
        }
        for (const Slot& slot : rowSlots) {
            // The cell's own format decides its borders, margins and vertical alignment.
            const QTextTableCellFormat cell = slot.cell.format().toTableCellFormat();
            m_x.start(u"w:tc"_s);
            m_x.start(u"w:tcPr"_s);
            m_x.empty(u"w:tcW"_s);
            m_x.attr(u"w:w"_s, slot.width);
            m_x.attr(u"w:type"_s, u"dxa"_s);
            // A cell spanning columns names its span; the columns it covers were skipped above.
            if (slot.cell.columnSpan() > 1)
                m_x.val(u"w:gridSpan"_s, slot.cell.columnSpan());
            // A row span starts with restart in its first row and continues with a bare w:vMerge
            // in each row below.
            if (slot.continuation)
                m_x.empty(u"w:vMerge"_s);
            else if (slot.cell.rowSpan() > 1)
                m_x.val(u"w:vMerge"_s, u"restart"_s);
            {
                static const QString Name = u"w:tcBorders"_s;
                LazyElement borders(m_x, Name);
                for (const Side& side : Sides) {
                    // Only sides with a width of their own get a border, and their style and brush
                    // fall back to the table's. tcBorders is written only when some side is.
                    if (!cell.hasProperty(side.width))
                        continue;
                    borders();
                    writeBorder(side.name, cell.doubleProperty(side.width),
                                cell.hasProperty(side.style) ? cell.intProperty(side.style) : tableStyle,
                                cell.hasProperty(side.brush) ? cell.brushProperty(side.brush) : format.borderBrush());
                }
            }
            // The cell's shading, its own or the table's, is written once here; paragraphs and
            // runs inside it leave the same colour out.
            if (slot.shade.isValid()) {
                m_x.empty(u"w:shd"_s);
                m_x.attr(u"w:val"_s, u"clear"_s);
                m_x.attr(u"w:color"_s, u"auto"_s);
                m_x.attr(u"w:fill"_s, hexColor(slot.shade));
            }
            {
                static const QString Name = u"w:tcMar"_s;
                LazyElement margins(m_x, Name);
                for (const Side& side : Sides) {
                    if (!cell.hasProperty(side.padding))
                        continue;
                    margins().empty(side.name);
                    // A negative padding becomes 0.
                    m_x.attr(u"w:w"_s, qMax(0, PixelsToTwips(cell.doubleProperty(side.padding))));
                    m_x.attr(u"w:type"_s, u"dxa"_s);
                }
            }
            // Top is the default and writes no w:vAlign.
            switch (cell.verticalAlignment()) {
            case QTextCharFormat::AlignMiddle: m_x.val(u"w:vAlign"_s, u"center"_s); break;
            case QTextCharFormat::AlignBottom: m_x.val(u"w:vAlign"_s, u"bottom"_s); break;
            default: break;
            }
            m_x.end(); // tcPr
            // A continuation still holds one empty paragraph, as every cell written here ends with
            // one.
            if (slot.continuation) {
                m_x.empty(u"w:p"_s);
            } else {
                Flow cellFlow;
                cellFlow.depth = depth;
                // A slot of 3000 twips with padding 100 leaves its text 2800, and never less than
                // 1. The text's shading is the slot's, else the outer flow's.
                cellFlow.width = qMax(1, slot.width - 2 * layout.padding);
                cellFlow.shade = slot.shade.isValid() ? slot.shade : flow.shade;
                // Cells count toward m_recursion, so nested frames and cells together reach the
                // flattening limit.
                ++m_recursion;
                writeCell(slot.cell, cellFlow);
                --m_recursion;
            }
            m_x.end(); // tc
        }
        m_x.end(); // tr
    }
    m_x.end(); // tbl
    // The paragraph after a table keeps all its space above.
    flow.previousBottom = 0;
}

void Body::writeCell(const QTextTableCell& cell, Flow& flow)
{
    // Every cell ends with a paragraph, also one that ends with a table.
    bool endsWithParagraph = false;
    for (auto it = cell.begin(); !it.atEnd(); ++it) {
        if (QTextFrame* child = it.currentFrame()) {
            writeChildFrame(child, flow);
            endsWithParagraph = false;
        } else if (const QTextBlock block = it.currentBlock(); block.isValid()) {
            writeBlock(block, flow);
            endsWithParagraph = true;
        }
    }
    // A cell that is empty or ends with a table gets a closing empty paragraph.
    if (!endsWithParagraph)
        m_x.empty(u"w:p"_s);
}

Body::Placement Body::place(const QTextList* list)
{
    const QTextListFormat format = list->format();
    // Levels run from 0 to 8, the list format's indent less 1: an indent of 2 gives level 1, and 0
    // or less gives 0.
    const int level = qBound(0, format.indent() - 1, 8);
    int index = m_listIndex.value(list, -1);
    // A list is registered once, on its first item, with its style, affixes and start; later items
    // reuse its index.
    if (index < 0) {
        ListEntry entry;
        entry.style = format.style();
        entry.level = level;
        entry.prefix = cleanAffix(format.numberPrefix());
        entry.suffix =
            cleanAffix(format.hasProperty(QTextFormat::ListNumberSuffix) ? format.numberSuffix() : u"."_s);
        if (format.hasProperty(ListStartProperty))
            entry.start = qBound(0, format.intProperty(ListStartProperty), 32767);
        index = int(m_lists.size());
        m_lists.append(entry);
        m_listIndex.insert(list, index);
    }
    // numIds start at 1, matching the w:num entries numberingXml writes. The indent is the level's
    // step times its 1-based level: a step of 600 at level 1 gives 1200.
    return Placement{index + 1, level, m_indentStep * (level + 1)};
}

QByteArray Body::numberingXml() const
{
    // With no list there is no numbering part: WriteDocx then leaves out its relationship, its
    // content type and the part itself.
    if (m_lists.isEmpty())
        return {};
    Xml x;
    x.start(u"w:numbering"_s);
    x.attr(u"xmlns:w"_s, WordNs);
    // Each list numbers on its own: an abstract numbering of nine levels each,
    // its own style on the level it sits at.
    for (int i = 0; i < m_lists.size(); ++i) {
        const ListEntry& list = m_lists[i];
        x.start(u"w:abstractNum"_s);
        x.attr(u"w:abstractNumId"_s, i);
        x.val(u"w:multiLevelType"_s, u"multilevel"_s);
        for (int level = 0; level < 9; ++level) {
            // Levels other than the list's own are decimal placeholders of the form "%N." starting
            // at 1; this list's paragraphs all name its own level.
            const bool own = level == list.level;
            const QTextListFormat::Style style = own ? list.style : QTextListFormat::ListDecimal;
            x.start(u"w:lvl"_s);
            x.attr(u"w:ilvl"_s, level);
            x.val(u"w:start"_s, own ? list.start : 1);
            x.val(u"w:numFmt"_s, numberFormat(style));
            // A numbered own level reads prefix, then "%" and its 1-based level, then suffix:
            // level 0 with prefix "(" and suffix ")" gives "(%1)". Bullets write their character
            // instead.
            x.val(u"w:lvlText"_s, isBullet(style) ? bulletOf(style)
                                                   : (own ? list.prefix : QString()) + u'%' +
                                                         QString::number(level + 1) + (own ? list.suffix : u"."_s));
            x.start(u"w:pPr"_s);
            x.empty(u"w:ind"_s);
            // Each level's indent matches the one place gives its paragraphs, with the same hang.
            x.attr(u"w:left"_s, m_indentStep * (level + 1));
            x.attr(u"w:hanging"_s, HangingIndent);
            x.end();
            x.end(); // lvl
        }
        x.end(); // abstractNum
    }
    // Each w:num i + 1 points at abstract numbering i, so numIds and lists map one to one.
    for (int i = 0; i < m_lists.size(); ++i) {
        x.start(u"w:num"_s);
        x.attr(u"w:numId"_s, i + 1);
        x.val(u"w:abstractNumId"_s, i);
        x.end();
    }
    x.end();
    return x.finish();
}

QByteArray Body::stylesXml() const
{
    Xml x;
    x.start(u"w:styles"_s);
    x.attr(u"xmlns:w"_s, WordNs);
    x.start(u"w:docDefaults"_s);
    x.start(u"w:rPrDefault"_s);
    x.start(u"w:rPr"_s);
    // The default font and size are the document's, so runs in them write no w:rFonts or w:sz.
    x.empty(u"w:rFonts"_s);
    // East Asian text keeps the word processor's own face for it.
    for (const QString& script : {u"w:ascii"_s, u"w:hAnsi"_s, u"w:cs"_s})
        x.attr(script, m_fonts.name(0));
    x.val(u"w:sz"_s, m_defaultHalfPoints);
    x.val(u"w:szCs"_s, m_defaultHalfPoints);
    x.end();
    x.end(); // rPrDefault
    x.start(u"w:pPrDefault"_s);
    x.start(u"w:pPr"_s);
    x.empty(u"w:spacing"_s);
    // Paragraphs default to no space after and single lines; each paragraph writes only what
    // differs.
    x.attr(u"w:after"_s, 0);
    x.attr(u"w:line"_s, 240);
    x.attr(u"w:lineRule"_s, u"auto"_s);
    x.end();
    x.end(); // pPrDefault
    x.end(); // docDefaults
    // Body writes no style references; these styles only name the defaults.
    x.start(u"w:style"_s);
    x.attr(u"w:type"_s, u"paragraph"_s);
    x.attr(u"w:default"_s, 1);
    x.attr(u"w:styleId"_s, u"Normal"_s);
    x.val(u"w:name"_s, u"Normal"_s);
    x.empty(u"w:qFormat"_s);
    x.end();
    x.start(u"w:style"_s);
    x.attr(u"w:type"_s, u"character"_s);
    x.attr(u"w:default"_s, 1);
    x.attr(u"w:styleId"_s, u"DefaultParagraphFont"_s);
    x.val(u"w:name"_s, u"Default Paragraph Font"_s);
    x.end();
    x.start(u"w:style"_s);
    x.attr(u"w:type"_s, u"table"_s);
    x.attr(u"w:default"_s, 1);
    x.attr(u"w:styleId"_s, u"TableNormal"_s);
    x.val(u"w:name"_s, u"Normal Table"_s);
    x.end();
    x.end(); // styles
    return x.finish();
}

QByteArray Body::fontTableXml() const
{
    Xml x;
    x.start(u"w:fonts"_s);
    x.attr(u"xmlns:w"_s, WordNs);
    // Every font the table gathered while the body was written, index 0 first; an alternative name
    // is written when the table has one.
    for (int i = 0; i < m_fonts.count(); ++i) {
        x.start(u"w:font"_s);
        x.attr(u"w:name"_s, m_fonts.name(i));
        if (!m_fonts.alternative(i).isEmpty())
            x.val(u"w:altName"_s, m_fonts.alternative(i));
        x.end();
    }
    x.end();
    return x.finish();
}

QByteArray settingsXml()
{
    Xml x;
    x.start(u"w:settings"_s);
    x.attr(u"xmlns:w"_s, WordNs);
    // Tab stops every 720 twips, half an inch.
    x.val(u"w:defaultTabStop"_s, 720);
    x.val(u"w:characterSpacingControl"_s, u"doNotCompress"_s);
    x.start(u"w:compat"_s);
    x.empty(u"w:compatSetting"_s);
    x.attr(u"w:name"_s, u"compatibilityMode"_s);
    x.attr(u"w:uri"_s, u"http://schemas.microsoft.com/office/word"_s);
    x.attr(u"w:val"_s, 15);
    x.end();
    x.end();
    return x.finish();
}

// W3CDTF in UTC; empty when the date cannot be written that way.
QString w3cDate(const QDateTime& date)
{
    if (!date.isValid())
        return {};
    const QDateTime utc = date.toUTC();
    // Years outside 1 to 9999 cannot be written in four digits, and they give no date at all.
    if (utc.date().year() < 1 || utc.date().year() > 9999)
        return {};
    return utc.toString(u"yyyy-MM-ddTHH:mm:ssZ"_s);
}

QByteArray coreXml(const DocumentInfo& info)
{
    Xml x;
    x.start(u"cp:coreProperties"_s);
    x.attr(u"xmlns:cp"_s, u"http://schemas.openxmlformats.org/package/2006/metadata/core-properties"_s);
    x.attr(u"xmlns:dc"_s, u"http://purl.org/dc/elements/1.1/"_s);
    x.attr(u"xmlns:dcterms"_s, u"http://purl.org/dc/terms/"_s);
    x.attr(u"xmlns:xsi"_s, u"http://www.w3.org/2001/XMLSchema-instance"_s);
    if (!info.title.isEmpty())
        x.element(u"dc:title"_s, info.title);
    if (!info.author.isEmpty())
        x.element(u"dc:creator"_s, info.author);
    // The created date stands for both created and modified; with no valid date, neither is
    // written.
    if (const QString created = w3cDate(info.created); !created.isEmpty()) {
        for (const QString& name : {u"dcterms:created"_s, u"dcterms:modified"_s}) {
            x.start(name);
            x.attr(u"xsi:type"_s, u"dcterms:W3CDTF"_s);
            x.characters(created);
            x.end();
        }
    }
    x.end();
    return x.finish();
}

QByteArray appXml()
{
    Xml x;
    // The extended properties name only the writing application.
    x.start(u"Properties"_s);
    x.attr(u"xmlns"_s, u"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties"_s);
    x.element(u"Application"_s, u"Quillmere"_s);
    x.end();
    return x.finish();
}

QByteArray contentTypesXml(bool numbering)
{
    Xml x;
    x.start(u"Types"_s);
    x.attr(u"xmlns"_s, u"http://schemas.openxmlformats.org/package/2006/content-types"_s);
    // Defaults by extension cover relationships, generic XML and both picture formats the package
    // can hold, so picture parts need no overrides.
    for (const auto& [extension, type] :
         {std::pair{u"rels"_s, u"application/vnd.openxmlformats-package.relationships+xml"_s},
          std::pair{u"xml"_s, u"application/xml"_s}, std::pair{u"png"_s, u"image/png"_s},
          std::pair{u"jpeg"_s, u"image/jpeg"_s}}) {
        x.empty(u"Default"_s);
        x.attr(u"Extension"_s, extension);
        x.attr(u"ContentType"_s, type);
    }
    QList<std::pair<QString, QString>> parts{
        {u"/word/document.xml"_s, WordTypes + u"document.main+xml"_s},
        {u"/word/styles.xml"_s, WordTypes + u"styles+xml"_s},
        {u"/word/settings.xml"_s, WordTypes + u"settings+xml"_s},
        {u"/word/fontTable.xml"_s, WordTypes + u"fontTable+xml"_s},
        {u"/docProps/core.xml"_s, u"application/vnd.openxmlformats-package.core-properties+xml"_s},
        {u"/docProps/app.xml"_s, u"application/vnd.openxmlformats-officedocument.extended-properties+xml"_s}};
    // The numbering override is present only when the numbering part is.
    if (numbering)
        parts.append({u"/word/numbering.xml"_s, WordTypes + u"numbering+xml"_s});
    for (const auto& [name, type] : parts) {
        x.empty(u"Override"_s);
        x.attr(u"PartName"_s, name);
        x.attr(u"ContentType"_s, type);
    }
    x.end();
    return x.finish();
}

QByteArray packageRelationshipsXml()
{
    Relationships relationships;
    // The package-level relationships point from the root to the main document and the two
    // property parts, as rId1 to rId3.
    relationships.add(RelationshipTypes + u"officeDocument"_s, u"word/document.xml"_s);
    relationships.add(u"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties"_s,
                      u"docProps/core.xml"_s);
    relationships.add(RelationshipTypes + u"extended-properties"_s, u"docProps/app.xml"_s);
    return relationships.xml();
}

} // namespace

void WriteDocx(const EngineDocument& document, const WriteOptions& options, QIODevice& device)
{
    QTextDocument empty;
    // With no text, an empty document is written: a body holding one empty paragraph.
    QTextDocument* text = document.text ? document.text.get() : &empty;
    const RtfResourceLookup resources(text);

    // The fixed relationships of the document part come first, the numbering
    // last, when the document has lists.
    Relationships relationships;
    // Added first, these three get rId1 to rId3. Links and pictures follow as the body meets them,
    // and numbering comes last, because only the written body shows whether there are lists.
    relationships.add(RelationshipTypes + u"styles"_s, u"styles.xml"_s);
    relationships.add(RelationshipTypes + u"settings"_s, u"settings.xml"_s);
    relationships.add(RelationshipTypes + u"fontTable"_s, u"fontTable.xml"_s);

    Body body(*text, resources, relationships, options.page);
    // The body must be written before numberingXml, stylesXml, fontTableXml and pictures are
    // called, since they report what writing it gathered.
    QByteArray documentXml = body.write(options.page);
    const QByteArray numbering = body.numberingXml();
    if (!numbering.isEmpty())
        relationships.add(RelationshipTypes + u"numbering"_s, u"numbering.xml"_s);

    Package package;
    // The parts that are the same in every document are written once.
    static const QByteArray ContentTypes[2] = {contentTypesXml(false), contentTypesXml(true)};
    // These are built once per process, on the first call, and reused for every document.
    static const QByteArray PackageRelationships = packageRelationshipsXml();
    static const QByteArray App = appXml();
    static const QByteArray Settings = settingsXml();
    package.add("[Content_Types].xml", ContentTypes[numbering.isEmpty() ? 0 : 1]);
    package.add("_rels/.rels", PackageRelationships);
    package.add("docProps/core.xml", coreXml(document.info));
    package.add("docProps/app.xml", App);
    package.add("word/document.xml", std::move(documentXml));
    package.add("word/styles.xml", body.stylesXml());
    package.add("word/settings.xml", Settings);
    package.add("word/fontTable.xml", body.fontTableXml());
    if (!numbering.isEmpty())
        package.add("word/numbering.xml", numbering);
    package.add("word/_rels/document.xml.rels", relationships.xml());
    // Pictures go last, in the order of their part names, stored without compression.
    for (const Picture* picture : body.pictures())
        package.add(("word/" + picture->part).toUtf8().constData(), picture->data.bytes, true);
    // The whole archive is built in memory first and written to the device in one piece.
    WriteAll(device, package.finish());
}

} // namespace qm::engine
