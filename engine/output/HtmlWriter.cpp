// HTML: Qt's HTML of the document, passed through a filter that keeps only what
// a text document needs and puts the pictures into the file as data: URLs.
#include "HtmlWriter.h"
#include "ExportCopy.h"

#include "engine/document/HtmlTags.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QMimeDatabase>
#include <QSet>
#include <QUrl>

namespace qm::engine {

using namespace Qt::StringLiterals;

namespace {

// Elements whose tags are kept; a tag listed neither here nor in droppedWithContent is removed
// while the text around and inside it stays.
const QSet<QString>& keptElements()
{
    static const QSet<QString> names{
        u"html"_s, u"head"_s, u"title"_s, u"style"_s, u"body"_s, u"p"_s, u"br"_s, u"span"_s,
        u"a"_s, u"img"_s, u"table"_s, u"thead"_s, u"tbody"_s, u"tfoot"_s, u"tr"_s, u"td"_s,
        u"th"_s, u"caption"_s, u"col"_s, u"colgroup"_s, u"ul"_s, u"ol"_s, u"li"_s, u"dl"_s,
        u"dt"_s, u"dd"_s, u"h1"_s, u"h2"_s, u"h3"_s, u"h4"_s, u"h5"_s, u"h6"_s, u"pre"_s,
        u"code"_s, u"tt"_s, u"b"_s, u"i"_s, u"u"_s, u"s"_s, u"strike"_s, u"em"_s,
        u"strong"_s, u"sub"_s, u"sup"_s, u"small"_s, u"big"_s, u"div"_s, u"blockquote"_s,
        u"hr"_s, u"font"_s, u"center"_s, u"cite"_s, u"q"_s, u"abbr"_s, u"kbd"_s, u"samp"_s,
        u"var"_s, u"del"_s, u"ins"_s, u"nobr"_s, u"address"_s};
    return names;
}

// Elements left out together with everything inside them.
const QSet<QString>& droppedWithContent()
{
    // An opening tag of one of these skips the scan to just past its closing tag; a stray closing
    // tag simply vanishes.
    static const QSet<QString> names{u"script"_s,  u"iframe"_s, u"frameset"_s, u"object"_s,
                                     u"applet"_s,  u"noscript"_s, u"template"_s, u"svg"_s,
                                     u"math"_s,    u"textarea"_s, u"select"_s,   u"xmp"_s,
                                     u"noembed"_s, u"noframes"_s};
    return names;
}

// Attributes that only describe how the text looks; src and href are decided apart.
const QSet<QString>& keptAttributes()
{
    // Any other attribute, including every event handler such as onclick, is dropped together with
    // its value.
    static const QSet<QString> names{u"style"_s,  u"name"_s,        u"id"_s,          u"class"_s,
                                     u"width"_s,  u"height"_s,      u"border"_s,      u"cellspacing"_s,
                                     u"cellpadding"_s, u"bgcolor"_s, u"color"_s,      u"align"_s,
                                     u"valign"_s, u"colspan"_s,     u"rowspan"_s,     u"dir"_s,
                                     u"lang"_s,   u"alt"_s,         u"title"_s,       u"start"_s,
                                     u"type"_s,   u"value"_s,       u"face"_s,        u"size"_s,
                                     u"span"_s,   u"scope"_s,       u"nowrap"_s};
    return names;
}

// Style sheet text that can make a browser load something or run something.
bool cssLoadsNothing(const QString& css)
{
    const QString lower = css.toLower();
    for (const char* bad : {"url(", "image", "@import", "expression", "binding", "behavior", "behaviour",
                            "javascript", "cross-fade", "element(", "src", "/*", "<"}) {
        if (lower.contains(QLatin1String(bad)))
            return false;
    }
    return true;
}

// The character references Qt's HTML uses, and numeric ones.
QString decodedAttribute(QStringView value)
{
    // Example: "&#x41;" reads the name "#x41", hex 0x41, giving "A"; an unknown name such as
    // "&copy;" is copied literally, as is an ampersand whose ';' is more than ten characters away.
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != u'&') {
            out += value[i];
            continue;
        }
        const qsizetype semicolon = value.indexOf(u';', i);
        if (semicolon < 0 || semicolon - i > 10) {
            out += value[i];
            continue;
        }
        const QStringView name = value.mid(i + 1, semicolon - i - 1);
        char32_t code = 0;
        if (name == u"amp")
            code = '&';
        else if (name == u"lt")
            code = '<';
        else if (name == u"gt")
            code = '>';
        else if (name == u"quot")
            code = '"';
        else if (name == u"apos")
            code = '\'';
        else if (name == u"nbsp")
            code = 0xa0;
        else if (name.startsWith(u'#')) {
            bool ok = false;
            const uint n = name.size() > 1 && (name[1] == u'x' || name[1] == u'X') ? name.mid(2).toUInt(&ok, 16)
                                                                                    : name.mid(1).toUInt(&ok, 10);
            // Zero, values past the Unicode range and unparsable numbers all become the
            // replacement character U+FFFD rather than being dropped.
            code = ok && n > 0 && n <= 0x10ffff ? char32_t(n) : 0xfffd;
        }
        if (code == 0) {
            out += value[i];
            continue;
        }
        out += QString::fromUcs4(&code, 1);
        // Scanning resumes after the ';', since the loop's increment steps past it.
        i = semicolon;
    }
    return out;
}

struct Attribute {
    QString name; // lower case
    QString value; // decoded
};

struct Tag {
    bool closing = false;
    bool selfClosing = false;
    QString name; // lower case
    QList<Attribute> attributes;
    qsizetype end = 0; // just past the '>'
};

bool isSpace(QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f'; }

// Reads the tag that starts at html[start] == '<'; false when there is none.
bool readTag(const QString& html, qsizetype start, Tag& tag)
{
    qsizetype i = start + 1;
    const qsizetype n = html.size();
    if (i < n && html[i] == u'/') {
        tag.closing = true;
        ++i;
    }
    const qsizetype nameStart = i;
    // Only ASCII letters and digits form the name, and it must start with a letter, so text like
    // "a <3 b" or "< p" is not a tag.
    while (i < n && (html[i].isLetterOrNumber() && html[i].unicode() < 0x80))
        ++i;
    if (i == nameStart || !html[nameStart].isLetter())
        return false;
    tag.name = html.mid(nameStart, i - nameStart).toLower();
    // Each turn reads one attribute; running out of input before '>' means the '<' was not a tag.
    while (i < n) {
        while (i < n && isSpace(html[i]))
            ++i;
        if (i >= n)
            return false;
        if (html[i] == u'>') {
            tag.end = i + 1;
            return true;
        }
        if (html[i] == u'/') {
            if (i + 1 < n && html[i + 1] == u'>') {
                tag.selfClosing = true;
                tag.end = i + 2;
                return true;
            }
            // A '/' not followed by '>' is skipped.
            ++i;
            continue;
        }
        const qsizetype attributeStart = i;
        while (i < n && !isSpace(html[i]) && html[i] != u'=' && html[i] != u'>' && html[i] != u'/')
            ++i;
        Attribute attribute;
        attribute.name = html.mid(attributeStart, i - attributeStart).toLower();
        while (i < n && isSpace(html[i]))
            ++i;
        if (i < n && html[i] == u'=') {
            ++i;
            while (i < n && isSpace(html[i]))
                ++i;
            if (i >= n)
                return false;
            if (html[i] == u'"' || html[i] == u'\'') {
                const QChar quote = html[i];
                // The value runs to the matching quote, so a '>' inside it does not end the tag.
                const qsizetype close = html.indexOf(quote, i + 1);
                if (close < 0)
                    return false;
                attribute.value = decodedAttribute(QStringView(html).mid(i + 1, close - i - 1));
                i = close + 1;
            } else {
                const qsizetype valueStart = i;
                while (i < n && !isSpace(html[i]) && html[i] != u'>')
                    ++i;
                attribute.value = decodedAttribute(QStringView(html).mid(valueStart, i - valueStart));
            }
        }
        // A nameless attribute, as in "<p =x>", has its value read and then discarded.
        if (!attribute.name.isEmpty())
            tag.attributes << attribute;
    }
    return false;
}

// Where the element's content ends: the start of its closing tag, or the end.
qsizetype closingTagAt(const QString& html, qsizetype from, const QString& name)
{
    // Matches case-insensitively and only when the name is followed by whitespace, '>', '/' or the
    // end, so "</scripts" does not close script; with no match the content runs to the end of the
    // input.
    const QString closing = u"</"_s + name;
    for (qsizetype at = html.indexOf(closing, from, Qt::CaseInsensitive); at >= 0;
         at = html.indexOf(closing, at + 1, Qt::CaseInsensitive)) {
        const qsizetype after = at + closing.size();
        if (after >= html.size() || isSpace(html[after]) || html[after] == u'>' || html[after] == u'/')
            return at;
    }
    return html.size();
}

QString headMeta()
{
    // The policy lets the page load nothing except data: images and inline style.
    return QStringLiteral(
        "<meta charset=\"utf-8\" />"
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src data:; "
        "style-src 'unsafe-inline'\" />");
}

// The data: URL of a picture resource: the image file's own bytes when browsers
// read its format, else the picture as PNG.
QString dataUrl(const QVariant& resource)
{
    QByteArray bytes;
    QString type;
    QImage image;
    // Raw bytes in one of the five listed formats are embedded unchanged; other bytes are decoded
    // and re-encoded as PNG.
    if (resource.userType() == QMetaType::QByteArray) {
        bytes = resource.toByteArray();
        const QString detected = QMimeDatabase().mimeTypeForData(bytes).name();
        static const QSet<QString> shown{u"image/png"_s, u"image/jpeg"_s, u"image/gif"_s, u"image/webp"_s,
                                         u"image/bmp"_s};
        if (shown.contains(detected)) {
            type = detected;
        } else {
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::ReadOnly);
            image = QImageReader(&buffer).read();
        }
    } else if (resource.userType() == QMetaType::QImage || resource.userType() == QMetaType::QPixmap) {
        image = resource.value<QImage>();
    }
    // Any other resource type, or bytes that do not decode or save, yields an empty string, which
    // the caller treats as no picture.
    if (type.isEmpty()) {
        if (image.isNull())
            return {};
        bytes.clear();
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG"))
            return {};
        type = QStringLiteral("image/png");
    }
    return QStringLiteral("data:%1;base64,%2").arg(type, QString::fromLatin1(bytes.toBase64()));
}

} // namespace

QString SanitisedHtml(const QString& html, const std::function<QString(const QString& source)>& inlineImage)
{
    QString out;
    out.reserve(html.size() + 256);
    bool metaWritten = false;
    const qsizetype n = html.size();
    qsizetype i = 0;
    while (i < n) {
        // The helper's result is taken as the position of the next '<'; a negative value ends the
        // scan.
        const qsizetype lt = reader::copyTextToTag(html, i, out);
        if (lt < 0)
            break;
        i = lt;
        if (const qsizetype end = reader::commentEnd(html, lt); end >= 0) {
            i = end; // comments are left out
            continue;
        }
        // Declarations and processing instructions are dropped up to the next '>', except that any
        // doctype becomes the plain HTML5 one.
        if (i + 1 < n && (html[i + 1] == u'!' || html[i + 1] == u'?')) {
            const qsizetype close = html.indexOf(u'>', i);
            if (QStringView(html).mid(i, 9).compare(u"<!doctype", Qt::CaseInsensitive) == 0)
                out += u"<!DOCTYPE html>"_s;
            i = close < 0 ? n : close + 1;
            continue;
        }
        Tag tag;
        // A '<' that starts no tag is written as escaped text, and the scan moves on by one
        // character.
        if (!readTag(html, i, tag)) {
            out += u"&lt;"_s;
            ++i;
            continue;
        }
        i = tag.end;
        if (droppedWithContent().contains(tag.name)) {
            if (!tag.closing && !tag.selfClosing) {
                const qsizetype close = closingTagAt(html, i, tag.name);
                // Without a closing tag, everything to the end of the input is dropped.
                const qsizetype end = close < n ? html.indexOf(u'>', close) : -1;
                i = end < 0 ? n : end + 1;
            }
            continue;
        }
        if (!keptElements().contains(tag.name))
            continue;
        // Closing tags are rebuilt from the name alone, whatever they carried.
        if (tag.closing) {
            out += u"</"_s + tag.name + u'>';
            continue;
        }

        QString written = u'<' + tag.name;
        bool leaveOut = false;
        QString alternative;
        for (const Attribute& a : tag.attributes) {
            QString value = a.value;
            // href is kept only on a elements and only as SafeLinkTarget rewrites it; a rejected
            // link keeps its text but loses the target.
            if (a.name == u"href") {
                if (tag.name != u"a")
                    continue;
                value = SafeLinkTarget(value);
                if (value.isEmpty())
                    continue;
            } else if (a.name == u"src") {
                if (tag.name != u"img")
                    continue;
                value = inlineImage ? inlineImage(a.value) : QString();
                if (!value.startsWith(u"data:")) {
                    leaveOut = true;
                    continue;
                }
            } else if (!keptAttributes().contains(a.name)) {
                continue;
            } else if (a.name == u"style") {
                // A backslash is refused because CSS escapes could spell a blocked word that the
                // substring test would miss.
                if (value.contains(u'\\') || !cssLoadsNothing(value))
                    continue;
            }
            if (a.name == u"alt")
                alternative = value;
            // Values were decoded while reading, so escaping them again here keeps a quote inside
            // a value from ending the attribute.
            written += u' ' + a.name + u"=\""_s + value.toHtmlEscaped() + u'"';
        }
        // An image without a usable source is replaced by its escaped alt text, or by nothing.
        if (tag.name == u"img" && (leaveOut || !written.contains(u" src=\""_s))) {
            out += alternative.toHtmlEscaped();
            continue;
        }
        written += tag.selfClosing ? u" />"_s : u">"_s;
        out += written;
        // The security meta tags go right after the first head opening tag.
        if (tag.name == u"head" && !metaWritten) {
            out += headMeta();
            metaWritten = true;
        }
        if (tag.name == u"title" && !tag.selfClosing) {
            // Its content is text up to its end tag, whatever it looks like.
            const qsizetype close = closingTagAt(html, i, tag.name);
            out += html.mid(i, close - i).replace(u'<', u"&lt;"_s).replace(u'>', u"&gt;"_s);
            // Leaves i at the closing tag, which the next turn reads as an ordinary kept closing
            // tag.
            i = close;
        }
        if (tag.name == u"style" && !tag.selfClosing) {
            // Its text is style sheet, not HTML: kept whole when it loads nothing.
            const qsizetype close = closingTagAt(html, i, tag.name);
            const QString css = html.mid(i, close - i);
            if (cssLoadsNothing(css))
                out += css;
            // A style sheet that fails the check is dropped whole, while its tags are still
            // written.
            i = close;
        }
    }
    // Without a head element the meta tags lead the output, so the policy is present in every
    // result.
    if (!metaWritten)
        out.prepend(headMeta());
    return out;
}

void WriteHtml(const EngineDocument& document, const WriteOptions&, QIODevice& device)
{
    // Image lookups that the copy cannot answer end at its guard instead of reading files, and its
    // links are already rewritten.
    ExportCopy copy(document);
    QTextDocument& text = copy.text();
    // Qt writes the title as it stands, so a subject such as "<textarea>" or
    // "<!--" would open an element or a comment that swallows the whole page:
    // the title is written here, escaped, instead.
    text.setMetaInformation(QTextDocument::DocumentTitle, QString());
    // Each img source is looked up as an image resource of the copy and turned into a data: URL;
    // an empty result drops the picture.
    QString html = SanitisedHtml(text.toHtml(), [&](const QString& source) {
        return dataUrl(text.resource(QTextDocument::ImageResource, QUrl(source)));
    });
    if (!document.info.title.isEmpty()) {
        // headMeta is always in the output, so the escaped title lands right after it, inside the
        // head when there is one.
        const qsizetype head = html.indexOf(headMeta());
        html.insert(head < 0 ? 0 : head + headMeta().size(),
                    u"<title>"_s + document.info.title.toHtmlEscaped() + u"</title>"_s);
    }
    WriteAll(device, html.toUtf8());
}

} // namespace qm::engine
