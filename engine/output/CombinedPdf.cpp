/*
 * Builds one PDF from many message documents: a contents list at the front, bookmarks grouped by
 * folder, optional page stamps, and in archival mode the originals and attachments embedded as
 * associated files. The constructor fixes how many contents pages come first, from the expected
 * number of entries. Each add paints one message's pages, ending the previous page only then so
 * its links go with it, and records a contents line and a bookmark; addLine records a line without
 * pages. finish ends the last page, paints the contents, and has the canvas place those pages
 * first. It then writes bookmarks, page labels, metadata, the information dictionary and the
 * catalog. State carries everything between these calls, and every add and addLine has to come
 * before finish.
 */
#include "CombinedPdf.h"

#include "PdfInformation.h"
#include "PdfRewrite.h"
#include "pdf/DocumentPages.h"
#include "pdf/PdfCanvas.h"
#include "pdf/PdfFile.h"

#include "support/Failure.h"

#include <QColorSpace>
#include <QCryptographicHash>
#include <QFontMetricsF>
#include <QFileInfo>
#include <QHash>
#include <QPainter>

#include <vector>

namespace qm::engine {

namespace {

// Stamps are zero-padded to this many digits: prefix "ABC" with stamp 104 gives "ABC000104".
constexpr int StampDigits = 6;

// The contents' lines: a heading on the first page, then one line a message.
struct ContentsLayout {
    double lineHeight = 0;
    double headingHeight = 0;
    int firstPageLines = 0;
    int pageLines = 0;

    // For example, with 39 lines on the first page, 43 on later ones and 100 entries: 1 + (61 +
    // 42) / 43 = 3 pages. The pageLines guard avoids a division by zero.
    int pagesFor(int entries) const
    {
        if (entries <= firstPageLines || pageLines <= 0)
            return 1;
        return 1 + (entries - firstPageLines + pageLines - 1) / pageLines;
    }
};

QFont contentsFont(double pointSize, bool bold = false)
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    font.setStyleStrategy(QFont::PreferNoShaping);
    font.setKerning(false);
    return font;
}

ContentsLayout contentsLayout(const pdf::PageGeometry& geometry)
{
    ContentsLayout layout;
    // Sizes are computed in canvas pixels; at 300 dpi a point is 300/72 ≈ 4.17 pixels.
    const double pixelsPerPoint = geometry.dpi / 72.0;
    const double height = geometry.textArea.height() * pixelsPerPoint;
    // A line is a 10-point font at 1.5 spacing, 15 points. The heading is a 14-point title at 1.5
    // spacing plus two lines: 21 + 30 = 51 points.
    layout.lineHeight = 10 * 1.5 * pixelsPerPoint;
    layout.headingHeight = 14 * 1.5 * pixelsPerPoint + 2 * layout.lineHeight;
    // With a 648-point text area this gives (648 − 51) / 15 = 39 lines on the first page and 648 /
    // 15 = 43 after. Both are held to at least one line, even when the text area is smaller.
    layout.firstPageLines = std::max(1, int((height - layout.headingHeight) / layout.lineHeight));
    layout.pageLines = std::max(1, int(height / layout.lineHeight));
    return layout;
}

// A node of the bookmarks: a message, or a folder holding others.
struct Bookmark {
    QString title;
    int page = -1; // the page it leads to, from 0 in the document's order
    // Indexes into State::bookmarks, in the order the bookmarks were added.
    std::vector<int> children;
    // The PDF object number, reserved by writeBookmarks before any node is written.
    int object = 0;
};

struct Line {
    QString title;
    QString where; // the page's label, or why the message has none
};

} // namespace

// Shared by the constructor, add, addLine and finish; the public methods reach it through state_.
struct CombinedPdf::State {
    CombinedOptions options;
    pdf::PageGeometry geometry;
    std::unique_ptr<pdf::PdfFile> file;
    std::unique_ptr<pdf::PdfCanvas> canvas;
    ContentsLayout layout;
    // Fixed in the constructor. When more lines arrive than these pages hold, paintContents folds
    // the rest into one closing line.
    int contentsPages = 1;
    int messagePages = 0; // painted so far, the contents' not counted
    std::vector<Line> lines;
    // The root has no title or page; each folder and each message hangs below it or below a
    // folder.
    std::vector<Bookmark> bookmarks{Bookmark{}}; // [0]: the root
    QHash<QString, int> folders;                 // folder path -> its bookmark
    std::vector<std::pair<QString, int>> embedded; // an archival document's files: name and the object of its /Filespec dictionary
    // Fed in add with each entry.original; a message whose bytes come from its document's reader
    // adds nothing.
    QCryptographicHash identity{QCryptographicHash::Md5}; // of the originals: the document's identifier

    // One file embedded as an associated file; returns the object of its /Filespec dictionary.
    int embed(const QString& name, const QString& description, const QString& mimeType, const QByteArray& relationship,
              const ByteReader& read)
    {
        // The bytes are read once for the size and MD5 that /Params needs, then again by
        // writeStreamFrom. read must therefore give the same bytes on every call.
        QCryptographicHash md5(QCryptographicHash::Md5);
        qint64 size = 0;
        read([&](const char* data, qsizetype length) {
            md5.addData(QByteArrayView(data, length));
            size += length;
            return true;
        });
        // The stream's number is reserved first so that the /Filespec can refer to it.
        const int stream = file->reserve();
        QByteArray subtype;
        // Characters outside ASCII in the MIME type become '_' before pdf::Name; "text/plain"
        // passes unchanged.
        for (const QChar c : mimeType)
            subtype += c.unicode() < 128 ? char(c.unicode()) : '_';
        file->writeStreamFrom(" /Type /EmbeddedFile /Subtype " + pdf::Name(subtype) + " /Params <</Size " +
                                  QByteArray::number(size) + " /CheckSum <" + md5.result().toHex() + ">>>",
                              read, stream);
        QByteArray ascii;
        // /F gets an ASCII-only name with parentheses and backslashes replaced, so it needs no
        // escaping inside the literal string. "Résumé (1).pdf" becomes "R_sum_ _1_.pdf", while /UF
        // keeps the full name.
        for (const QChar c : name)
            ascii += (c.unicode() >= 32 && c.unicode() < 127 && c != u'(' && c != u')' && c != u'\\') ? char(c.unicode()) : '_';
        const int spec = file->write("<</Type /Filespec /F (" + ascii + ") /UF " + PdfTextString(name) + " /Desc " +
                                     PdfTextString(description) + " /AFRelationship " + relationship + " /EF <</F " +
                                     QByteArray::number(stream) + " 0 R /UF " + QByteArray::number(stream) + " 0 R>>>>");
        // Kept for the EmbeddedFiles name tree and the catalog's /AF that finish writes.
        embedded.emplace_back(name, spec);
        return spec;
    }
    // False until the first add, so neither the first add nor finish ends a page that was never
    // begun.
    bool painted = false;                        // a message's pages are on the canvas
    QList<pdf::PageLink> lastLinks;              // of the last page painted, which is ended when the next begins

    // Hands the last page's links to endPage and empties the list, so no page gets them twice.
    QList<pdf::PageLink> pendingLinks() { return std::exchange(lastLinks, {}); }

    QString label(int documentPage) const // from 0
    {
        // Without a prefix the label is the 1-based page number: page 0 is "1".
        if (options.stampPrefix.isEmpty())
            return QString::number(documentPage + 1);
        // With prefix "ABC" and firstStamp 100, page 4 is "ABC000104".
        return options.stampPrefix + QStringLiteral("%1").arg(options.firstStamp + documentPage, StampDigits, 10, QLatin1Char('0'));
    }

    void stamp(QPainter& painter, int documentPage) const
    {
        if (options.stampPrefix.isEmpty())
            return;
        const double pixelsPerPoint = geometry.dpi / 72.0;
        const QFont font = contentsFont(9);
        painter.save();
        painter.setFont(font);
        painter.setPen(Qt::black);
        const QString text = label(documentPage);
        const QFontMetricsF metrics(font, canvas.get());
        const double width = geometry.textArea.width() * pixelsPerPoint;
        // In the bottom margin, at the right edge of the text.
        const double below = (geometry.paper.height() - geometry.textArea.bottom()) * pixelsPerPoint;
        // The baseline sits halfway down the bottom margin, but never more than 36 points below
        // the text. A 40-point margin puts it 20 points down, a 144-point margin 36 points.
        const double y = geometry.textArea.height() * pixelsPerPoint + std::min(below * 0.5, 36 * pixelsPerPoint);
        // Margin drawing is allowed only for the stamp and switched off again at once.
        canvas->setInMargins(true);
        painter.drawText(QPointF(width - metrics.horizontalAdvance(text), y), text);
        canvas->setInMargins(false);
        painter.restore();
    }

    // Walks the folder path from the root, making each missing folder bookmark, which leads to
    // firstPage, the page of the first message filed in it. The key is the whole path, so "A/B"
    // and "C/B" are different folders. An empty folder list returns the root, 0.
    int folderBookmark(const QStringList& folder, int firstPage)
    {
        int parent = 0;
        QString path;
        for (const QString& name : folder) {
            path += u'/' + name;
            auto it = folders.constFind(path);
            if (it == folders.cend()) {
                bookmarks.push_back(Bookmark{name, firstPage, {}, 0});
                const int made = int(bookmarks.size()) - 1;
                bookmarks[size_t(parent)].children.push_back(made);
                it = folders.insert(path, made);
            }
            parent = *it;
        }
        return parent;
    }

    // Runs in finish, once every line is known, but into the number of pages the constructor
    // fixed.
    void paintContents()
    {
        QPainter painter;
        if (!painter.begin(canvas.get()))
            raise(err::PathFileAccess);
        const double pixelsPerPoint = geometry.dpi / 72.0;
        const double width = geometry.textArea.width() * pixelsPerPoint;
        const QFont font = contentsFont(10);
        const QFontMetricsF metrics(font, canvas.get());
        size_t next = 0;
        for (int page = 0; page < contentsPages; ++page) {
            if (page > 0)
                canvas->endPage({});
            double y = 0;
            int room = layout.pageLines;
            if (page == 0) {
                painter.setFont(contentsFont(14, true));
                painter.drawText(QPointF(0, 14 * pixelsPerPoint), QStringLiteral("Contents"));
                painter.setFont(font);
                // The count covers every line, those from addLine included.
                const QString about = QStringLiteral("%1 \u00B7 %2 %3").arg(options.title).arg(lines.size()).arg(
                    lines.size() == 1 ? QStringLiteral("message") : QStringLiteral("messages"));
                painter.drawText(QPointF(0, 14 * 1.5 * pixelsPerPoint + layout.lineHeight),
                                 metrics.elidedText(about, Qt::ElideRight, width));
                y = layout.headingHeight;
                room = layout.firstPageLines;
            }
            painter.setFont(font);
            // next carries on across pages, so each page continues where the previous one stopped.
            for (int i = 0; i < room && next < lines.size(); ++i, ++next) {
                const Line& line = lines[next];
                // The last line of the last page says what does not fit (a count that was short).
                const bool overflow = page == contentsPages - 1 && i == room - 1 && next + 1 < lines.size();
                const QString where = overflow ? QString() : line.where;
                const QString title = overflow ? QStringLiteral("\u2026 and %1 more: see the bookmarks").arg(lines.size() - next)
                                               : line.title;
                // The title is shortened to leave room for the label plus a 12-point gap; std::max
                // keeps the width from going negative when the label is wide.
                const double whereWidth = metrics.horizontalAdvance(where);
                const double baseline = y + layout.lineHeight * 0.75;
                painter.drawText(QPointF(0, baseline),
                                 metrics.elidedText(title, Qt::ElideRight, std::max(0.0, width - whereWidth - 12 * pixelsPerPoint)));
                painter.drawText(QPointF(width - whereWidth, baseline), where);
                y += layout.lineHeight;
                if (overflow)
                    next = lines.size() - 1;
            }
            // Contents pages take stamps 0 onwards, which matches their place at the front of the
            // document.
            stamp(painter, page);
        }
        painter.end();
    }

    // Writes the bookmarks below `node`; returns how many are open below it.
    void writeBookmarks(const std::vector<int>& pageObjects)
    {
        // Every node gets its number before any is written, so a node can name its parent,
        // siblings and children ahead of them.
        for (Bookmark& b : bookmarks)
            b.object = file->reserve();
        writeBookmark(0, 0, pageObjects);
    }

    // Writes one node, then its children depth-first. The root is the /Outlines dictionary and
    // carries no title, parent or destination.
    void writeBookmark(int index, int parent, const std::vector<int>& pageObjects)
    {
        const Bookmark& b = bookmarks[size_t(index)];
        QByteArray body = "<<";
        if (index == 0) {
            body += "/Type /Outlines";
        } else {
            body += "/Title " + PdfTextString(b.title) + " /Parent " + QByteArray::number(bookmarks[size_t(parent)].object) + " 0 R";
            const std::vector<int>& siblings = bookmarks[size_t(parent)].children;
            // The node's place among its parent's children, found by a linear search, gives its
            // /Prev and /Next.
            const auto at = std::find(siblings.begin(), siblings.end(), index) - siblings.begin();
            if (at > 0)
                body += " /Prev " + QByteArray::number(bookmarks[size_t(siblings[size_t(at - 1)])].object) + " 0 R";
            if (size_t(at + 1) < siblings.size())
                body += " /Next " + QByteArray::number(bookmarks[size_t(siblings[size_t(at + 1)])].object) + " 0 R";
            // pageObjects is in document order, so a page of 3 leads to the fourth page, the
            // contents included. A page of −1 gets no /Dest.
            if (b.page >= 0 && size_t(b.page) < pageObjects.size())
                body += " /Dest [" + QByteArray::number(pageObjects[size_t(b.page)]) + " 0 R /XYZ null null null]";
        }
        // /Count here is the number of direct children.
        if (!b.children.empty())
            body += " /First " + QByteArray::number(bookmarks[size_t(b.children.front())].object) + " 0 R /Last " +
                    QByteArray::number(bookmarks[size_t(b.children.back())].object) + " 0 R /Count " +
                    QByteArray::number(qsizetype(b.children.size()));
        file->write(body + ">>", b.object);
        for (const int child : b.children)
            writeBookmark(child, index, pageObjects);
    }
};

// Uses the same layout as the constructor, so a caller can learn how many pages the contents take
// before it adds any message.
int CombinedPdf::ContentsPagesFor(const PageSetup& page, int entries)
{
    return contentsLayout(pdf::PageGeometryOf(page)).pagesFor(entries);
}

CombinedPdf::CombinedPdf(QIODevice& device, const CombinedOptions& options) : state_(std::make_unique<State>())
{
    State& s = *state_;
    s.options = options;
    s.geometry = pdf::PageGeometryOf(options.page);
    // Archival output is written as PDF 1.7, the rest as 1.4. Printed annotations are switched on
    // only for archival output.
    s.file = std::make_unique<pdf::PdfFile>(device, options.archival ? "1.7" : "1.4");
    s.canvas = std::make_unique<pdf::PdfCanvas>(*s.file, s.geometry);
    s.canvas->setPrintedAnnotations(options.archival);
    s.layout = contentsLayout(s.geometry);
    // The contents come first, so their pages are counted before any message's.
    s.contentsPages = s.layout.pagesFor(std::max(1, options.expectedEntries));
}

CombinedPdf::~CombinedPdf() = default;

CombinedPlace CombinedPdf::add(const EngineDocument& document, const CombinedEntry& entry)
{
    State& s = *state_;
    // The previous message's last page is ended only now, with the links its painting returned.
    if (s.painted)
        s.canvas->endPage(s.pendingLinks());
    if (s.options.archival) {
        // The message and its attachments go with its pages.
        QByteArray associated;
        if (!entry.original.isEmpty() || document.message.original.read) {
            const QByteArray original = entry.original;
            // Bytes given in the entry take precedence over the document's own reader of the
            // original.
            const ByteReader read = !original.isEmpty() ? ByteReader([original](const ByteSink& sink) {
                return sink(original.constData(), original.size());
            })
                                                        : document.message.original.read;
            // Adds nothing when the original comes from the document's reader, because original is
            // empty then.
            s.identity.addData(original);
            const QString name = entry.originalName.isEmpty() ? document.message.original.fileName : entry.originalName;
            associated += QByteArray::number(s.embed(name, QStringLiteral("The message as it was received: %1").arg(entry.title),
                                                     entry.originalName.isEmpty() ? document.message.original.mimeType
                                                                                  : entry.originalType,
                                                     "/Source", read)) +
                          " 0 R ";
        }
        // Only stored attachments with a reader are embedded. The name is prefixed with the base
        // name of entry.originalName: "inbox/msg.eml" and "a.pdf" give "msg a.pdf". When
        // originalName is empty, the name starts with a space.
        if (s.options.embedAttachments)
            for (const DocumentAttachment& a : document.message.attachments)
                if (a.stored && a.read)
                    associated += QByteArray::number(s.embed(QFileInfo(entry.originalName).completeBaseName() + u' ' + a.fileName,
                                                             QStringLiteral("Attachment: %1").arg(a.name), a.mimeType, "/Data",
                                                             a.read)) +
                                  " 0 R ";
        // The /AF list goes on each page of this message; an empty value clears the previous
        // message's list.
        s.canvas->setPageEntries(associated.isEmpty() ? QByteArray() : " /AF [" + associated.trimmed() + ']');
    }
    // For example, with 2 contents pages and 10 message pages before it, first is 12 and the
    // message starts on page 13.
    const int first = s.contentsPages + s.messagePages; // from 0, in the document's order
    int pagesOfThis = 0;
    // The callback runs for each page, stamping it with its page in the document and leaving
    // pagesOfThis as the last page index plus one.
    s.lastLinks = pdf::PaintDocumentPages(document, *s.canvas, [&](QPainter& painter, int page) {
        s.stamp(painter, first + page);
        pagesOfThis = page + 1;
    });
    s.painted = true;
    s.canvas->forgetPictures(); // a message's pictures are its own
    s.messagePages += pagesOfThis;
    CombinedPlace place;
    place.firstPage = first + 1;
    place.lastPage = first + pagesOfThis;
    if (!s.options.stampPrefix.isEmpty()) {
        // With firstStamp 1, first 12 and 3 pages, the stamps run from 13 to 15.
        place.firstStamp = s.options.firstStamp + first;
        place.lastStamp = s.options.firstStamp + first + pagesOfThis - 1;
    }
    // The contents line shows the label of the message's first page.
    s.lines.push_back({entry.title, s.label(first)});
    const int parent = s.folderBookmark(entry.folder, first);
    s.bookmarks.push_back(Bookmark{entry.title, first, {}, 0});
    s.bookmarks[size_t(parent)].children.push_back(int(s.bookmarks.size()) - 1);
    return place;
}

// A contents line with a note in place of a page label, and with no pages or bookmark.
void CombinedPdf::addLine(const CombinedEntry& entry, const QString& note)
{
    state_->lines.push_back({entry.title, note});
}

// Includes the contents pages the constructor reserved, even before they are painted.
int CombinedPdf::pages() const { return state_->contentsPages + state_->messagePages; }

qint64 CombinedPdf::size() const { return state_->file->size(); }

// The stamp number the next page painted would carry.
qint64 CombinedPdf::nextStamp() const { return state_->options.firstStamp + pages(); }

void CombinedPdf::finish(const DocumentInfo& info)
{
    State& s = *state_;
    if (s.painted)
        s.canvas->endPage(s.pendingLinks());
    // Cleared so that the contents pages do not carry the last message's associated files.
    s.canvas->setPageEntries({});
    s.paintContents();
    // The canvas places the contents pages first and returns the page tree's object number.
    const int pageTree = s.canvas->finish({}, s.contentsPages);
    // The pages were painted messages first; in the document the contents lead.
    const std::vector<int>& order = s.canvas->pageObjects();
    // Written after the pages, so every bookmark's destination is a known page object.
    s.writeBookmarks(order);
    QByteArray labels;
    if (!s.options.stampPrefix.isEmpty()) {
        labels = " /PageLabels <</Nums [";
        // Each page gets its own label range holding only a /P prefix, so the viewer shows the
        // stamp exactly as it is printed.
        for (size_t i = 0; i < order.size(); ++i)
            labels += QByteArray::number(qsizetype(i)) + " <</P " + PdfTextString(s.label(int(i))) + ">> ";
        labels += "]>>";
    }
    const QString creator = QStringLiteral("Quillmere");
    QByteArray archival;
    int metadata = 0;
    if (s.options.archival) {
        // Archival metadata comes from ArchivalXmp; other output uses PdfXmpMetadata with the
        // creator name.
        metadata = s.file->writeStream(" /Type /Metadata /Subtype /XML", ArchivalXmp(info), false);
        // Colours are sRGB: the output intent says so with its profile.
        const QByteArray profile = QColorSpace(QColorSpace::SRgb).iccProfile();
        const int icc = s.file->writeStream(" /N 3", profile);
        const int intent = s.file->write("<</Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier (sRGB IEC61966-2.1)"
                                         " /Info (sRGB IEC61966-2.1) /DestOutputProfile " +
                                         QByteArray::number(icc) + " 0 R>>");
        archival = " /OutputIntents [" + QByteArray::number(intent) + " 0 R]";
        if (!s.embedded.empty()) {
            // The files pane lists every message; the names are unique and in order.
            std::sort(s.embedded.begin(), s.embedded.end());
            QByteArray names;
            QByteArray all;
            for (const auto& [name, spec] : s.embedded) {
                names += PdfTextString(name) + ' ' + QByteArray::number(spec) + " 0 R ";
                all += QByteArray::number(spec) + " 0 R ";
            }
            // The catalog's /AF lists every embedded file in the same order as the names.
            archival += " /Names <</EmbeddedFiles <</Names [" + names.trimmed() + "]>>>> /AF [" + all.trimmed() + ']';
        }
        // The identifier is the MD5 of the originals fed in add.
        s.file->setIdentifier(s.identity.result());
    } else {
        metadata = s.file->writeStream(" /Type /Metadata /Subtype /XML", PdfXmpMetadata(info, creator), false);
    }
    QByteArray information = "<<";
    // Archival output gets a small information dictionary with only title, creator and producer;
    // other output gets the full one from PdfInformationDictionary.
    if (s.options.archival) {
        if (!info.title.isEmpty())
            information += "/Title " + PdfTextString(info.title) + ' ';
        information += "/Creator " + PdfTextString(creator) + " /Producer " + PdfTextString(creator) + ">>";
    }
    const int informationObject =
        s.file->write(s.options.archival ? information : PdfInformationDictionary(info, creator, creator));
    // /PageMode /UseOutlines asks the viewer to open with the bookmarks pane showing.
    const int catalog = s.file->write("<</Type /Catalog /Pages " + QByteArray::number(pageTree) + " 0 R /Metadata " +
                                      QByteArray::number(metadata) + " 0 R /Outlines " +
                                      QByteArray::number(s.bookmarks[0].object) + " 0 R /PageMode /UseOutlines" + labels +
                                      archival + ">>");
    s.file->finish(catalog, informationObject);
}

} // namespace qm::engine
