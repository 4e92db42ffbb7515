/*
 * Turns HTML into plain text: tags are dropped, block elements and <br> start lines, table cells
 * are parted by a space, the content of script, style, title and head is skipped, comments vanish
 * and character references are decoded. htmlAsText scans the input once and feeds characters and
 * boundary events to TextOut, which folds runs of whitespace into one space and holds each pending
 * space or line break until the next visible character, so no trailing space is written. Named
 * references are resolved through Qt's importer once per name and cached for the call.
 */
#include "HtmlText.h"

#include <QHash>
#include <QTextDocumentFragment>

namespace qm::engine::reader {

namespace {

bool nameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'-' || c == u'_' || c == u':';
}

// Elements that begin and end lines of their own.
bool isBlockName(QStringView name)
{
    static const char16_t* const blocks[] = {
        u"p",      u"div",    u"li",      u"tr",      u"h1",         u"h2",     u"h3",    u"h4",
        u"h5",     u"h6",     u"ul",      u"ol",      u"dl",         u"dt",     u"dd",    u"table",
        u"pre",    u"hr",     u"section", u"article", u"blockquote", u"header", u"footer", u"address",
        u"center", u"form",   u"caption", u"nav",     u"aside",      u"main",   u"figure", u"fieldset",
        u"body",   u"html",   u"details", u"summary", u"menu",       u"dir",    u"tbody", u"thead",
        u"tfoot",
    };
    for (const char16_t* block : blocks)
        if (name.compare(QStringView(block), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool isHiddenName(QStringView name)
{
    for (QStringView hidden : {u"script", u"style", u"title", u"head"})
        if (name.compare(hidden, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The end of the tag starting at lt (just past its '>'), quoted values honoured.
qsizetype tagEndAt(QStringView html, qsizetype lt)
{
    QChar quote;
    for (qsizetype i = lt + 1; i < html.size(); ++i) {
        const QChar c = html[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if ((c == u'"' || c == u'\'') && i > lt + 1 && html[i - 1] == u'=') {
            quote = c;
        } else if (c == u'>') {
            return i + 1;
        }
    }
    return html.size();
}

class TextOut {
public:
    void character(QChar c)
    {
        // Whitespace is not written but only noted, and only when text exists and the last line is
        // not empty, so spaces at the start of a line drop out; a no-break space stays as text.
        if (c.isSpace() && c != QChar::Nbsp) {
            space_ = !text_.isEmpty() && !text_.endsWith(u'\n');
            return;
        }
        // A pending block boundary wins over a pending space and adds a newline only when the text
        // does not already end one, so "<div><p>a" yields just "a" and nested blocks give one
        // break.
        if (lineBreak_ && !text_.isEmpty() && !text_.endsWith(u'\n'))
            text_ += u'\n';
        else if (space_)
            text_ += u' ';
        lineBreak_ = false;
        space_ = false;
        text_ += c;
    }
    void text(QStringView s)
    {
        for (const QChar c : s)
            character(c);
    }
    // The end or start of a block: the next text begins a line.
    void blockBoundary() { lineBreak_ = true; }
    // <br>: a line of its own, empty when two follow each other.
    void lineBreak()
    {
        // Written at once rather than deferred, so "a<br><br>b" gives "a\n\nb" with an empty line
        // between.
        text_ += u'\n';
        lineBreak_ = false;
        space_ = false;
    }
    void cellBoundary() { space_ = !text_.isEmpty() && !text_.endsWith(u'\n'); }
    QString take()
    {
        // Breaks left by a <br> at the very end are dropped here.
        while (text_.endsWith(u'\n'))
            text_.chop(1);
        return std::move(text_);
    }

private:
    QString text_;
    bool space_ = false;
    bool lineBreak_ = false;
};

// The text of a character reference (without '&' and ';'); null when it is none.
QString referenceText(QStringView name, QHash<QString, QString>& named)
{
    if (name.startsWith(u'#')) {
        bool ok = false;
        // After '#', an 'x' or 'X' reads hex, else decimal: "#x41" parses "41" in base 16 to 65,
        // 'A'. An empty or bad number fails and yields null, so the '&' prints as is.
        const uint code = name.size() > 1 && (name[1] == u'x' || name[1] == u'X') ? name.mid(2).toUInt(&ok, 16)
                                                                                  : name.mid(1).toUInt(&ok, 10);
        if (!ok)
            return {};
        // As browsers read them: nothing that is no character, no NUL.
        if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return QString(QChar(QChar::ReplacementCharacter));
        const char32_t c = code;
        return QString::fromUcs4(&c, 1);
    }
    const QString key = name.toString();
    const auto found = named.constFind(key);
    if (found != named.constEnd())
        return *found;
    // Qt's importer knows the names; each name is asked once.
    QString value = QTextDocumentFragment::fromHtml(u'&' + key + u';').toPlainText();
    if (value == u'&' + key + u';')
        value = QString();
    named.insert(key, value);
    return value;
}

} // namespace

QString htmlAsText(QStringView html)
{
    TextOut out;
    QHash<QString, QString> named;
    const qsizetype n = html.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = html[i];
        if (c == u'&') {
            qsizetype end = i + 1;
            // A name of at most 40 letters, digits or '#' is read; only a ';' right after it makes
            // a reference.
            while (end < n && end - i <= 40 && (html[end].isLetterOrNumber() || html[end] == u'#'))
                ++end;
            if (end < n && html[end] == u';' && end > i + 1) {
                const QString value = referenceText(html.mid(i + 1, end - i - 1), named);
                if (!value.isNull()) {
                    out.text(value);
                    i = end + 1;
                    continue;
                }
            }
            out.character(c);
            ++i;
            continue;
        }
        if (c != u'<') {
            out.character(c);
            ++i;
            continue;
        }
        if (html.mid(i, 4) == u"<!--") {
            const qsizetype close = html.indexOf(u"-->", i + 4);
            i = close < 0 ? n : close + 3;
            continue;
        }
        const bool isEnd = i + 1 < n && html[i + 1] == u'/';
        const qsizetype nameStart = i + (isEnd ? 2 : 1);
        qsizetype nameEnd = nameStart;
        while (nameEnd < n && nameChar(html[nameEnd]))
            ++nameEnd;
        // "<!" and "<?" pass as tags and are skipped to their '>', so a doctype leaves no text.
        if (nameEnd == nameStart && !(nameStart < n && (html[nameStart] == u'!' || html[nameStart] == u'?'))) {
            out.character(c); // a '<' that starts no tag
            ++i;
            continue;
        }
        const QStringView name = html.mid(nameStart, nameEnd - nameStart);
        const qsizetype end = tagEndAt(html, i);
        i = end;
        // Content is skipped up to a case-insensitive "</" plus the name; without one the rest of
        // the input is dropped.
        if (!isEnd && isHiddenName(name)) {
            // Its content up to its end tag is no text to show.
            const QString close = u"</"_qs + name.toString();
            const qsizetype at = html.indexOf(close, end, Qt::CaseInsensitive);
            i = at < 0 ? n : tagEndAt(html, at);
            continue;
        }
        // Start and end tags act alike here, so </p> also ends a line; any other tag, such as
        // <span>, leaves no gap and its text runs into its neighbours.
        if (name.compare(u"br", Qt::CaseInsensitive) == 0)
            out.lineBreak();
        else if (isBlockName(name))
            out.blockBoundary();
        else if (name.compare(u"td", Qt::CaseInsensitive) == 0 || name.compare(u"th", Qt::CaseInsensitive) == 0)
            out.cellBoundary();
    }
    return out.take();
}

} // namespace qm::engine::reader
