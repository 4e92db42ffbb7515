/*
 * Rewrites an HTML page in one pass so that Qt's importer keeps what it would otherwise lose.
 * Text, comments, end tags and raw-text elements are copied through. Each start tag is parsed into
 * a StartTag, given extra attributes or style declarations, and written out again only when
 * something changed. A stack of open blockquote, div and table elements tracks reply quotes, so
 * paragraphs inside them carry a quote level in their user state, while list start numbers ride in
 * a marked number prefix. listStartOfPrefix and quoteLevelOfState read these marks back once the
 * document is built.
 */
#include "HtmlHints.h"
#include "engine/document/HtmlTags.h"

#include "engine/document/Units.h"

#include <QList>
#include <QStringList>

#include <vector>

namespace qm::engine::reader {

namespace {

// A user state no message sets by chance; the quote level is added to it.
constexpr int QuoteStateBase = 0x51500;
// Deeper nesting is clamped to this level, so every state written decodes back to a level.
constexpr int MaxQuoteLevel = 64;

// Marks the start number of a list inside its number prefix (a character of
// private use, which no prefix of a message needs).
constexpr char16_t ListStartMark = 0xF8F0;

// Half an inch, the indent of a quote level, in CSS pixels.
constexpr int QuoteIndentPixels = 48;


// A null value (an attribute written without '=') is written back as a bare name.
struct Attribute {
    QString name; // lower case
    QString value;
};

// find returns the first attribute of a name; setAttribute and addStyle also change that first one
// and append a new attribute when there is none.
struct StartTag {
    QString name; // lower case
    QList<Attribute> attributes;
    bool selfClosing = false;

    const Attribute* find(QStringView attribute) const
    {
        for (const Attribute& a : attributes)
            if (a.name == attribute)
                return &a;
        return nullptr;
    }
    QString value(QStringView attribute) const
    {
        const Attribute* a = find(attribute);
        return a ? a->value : QString();
    }
    void setAttribute(const QString& attribute, const QString& value)
    {
        for (Attribute& a : attributes) {
            if (a.name == attribute) {
                a.value = value;
                return;
            }
        }
        attributes.append({attribute, value});
    }
    // Appends CSS declarations to the style attribute (later ones win).
    void addStyle(const QString& declarations)
    {
        for (Attribute& a : attributes) {
            if (a.name == u"style") {
                // Trims the style and adds a separating ';' before appending, e.g. "color:red"
                // plus "width:5px" gives "color:red;width:5px".
                a.value = a.value.trimmed();
                if (!a.value.isEmpty() && !a.value.endsWith(u';'))
                    a.value += u';';
                a.value += declarations;
                return;
            }
        }
        attributes.append({QStringLiteral("style"), declarations});
    }
};

StartTag parseStartTag(QStringView tag)
{
    StartTag parsed;
    qsizetype i = 1;
    // Parsing starts after '<' and stops before a final '>', so a tag cut off at the end of the
    // page still parses.
    const qsizetype n = tag.endsWith(u'>') ? tag.size() - 1 : tag.size();
    while (i < n && isTagNameChar(tag[i]))
        ++i;
    parsed.name = tag.mid(1, i - 1).toString().toLower();
    while (i < n) {
        // Slashes between attributes are skipped, as in "<br/>" or "<img a=1 / b=2>".
        while (i < n && (tag[i].isSpace() || tag[i] == u'/'))
            ++i;
        const qsizetype nameStart = i;
        while (i < n && !tag[i].isSpace() && tag[i] != u'=' && tag[i] != u'/')
            ++i;
        // A stray '=' where a name should start ends attribute parsing.
        if (i == nameStart)
            break;
        Attribute attribute{tag.mid(nameStart, i - nameStart).toString().toLower(), {}};
        qsizetype j = i;
        while (j < n && tag[j].isSpace())
            ++j;
        if (j < n && tag[j] == u'=') {
            ++j;
            while (j < n && tag[j].isSpace())
                ++j;
            // A quoted value runs to the matching quote, an unclosed one to the end of the tag; an
            // unquoted value runs to the next space.
            if (j < n && (tag[j] == u'"' || tag[j] == u'\'')) {
                const QChar quote = tag[j];
                const qsizetype close = tag.indexOf(quote, j + 1);
                const qsizetype end = close < 0 || close > n ? n : close;
                attribute.value = tag.mid(j + 1, end - j - 1).toString();
                i = end < n ? end + 1 : n;
            } else {
                const qsizetype valueStart = j;
                while (j < n && !tag[j].isSpace())
                    ++j;
                attribute.value = tag.mid(valueStart, j - valueStart).toString();
                i = j;
            }
        }
        parsed.attributes.append(attribute);
    }
    // Self-closing is read from the last non-space character before '>', so "<br />" gives true.
    qsizetype last = n - 1;
    while (last > 0 && tag[last].isSpace())
        --last;
    parsed.selfClosing = last > 0 && tag[last] == u'/';
    return parsed;
}

QString writeStartTag(const StartTag& tag)
{
    // Rebuilds the tag from its parts; attributes keep their order, and names stay lower case.
    QString out = QLatin1Char('<') + tag.name;
    for (const Attribute& a : tag.attributes) {
        out += QLatin1Char(' ');
        out += a.name;
        if (a.value.isNull())
            continue;
        QString value = a.value;
        // Double quotes are used unless the value holds '"' and no '\''. With double quotes, any
        // '"' becomes &quot;, e.g. a"b'c is written as "a&quot;b'c".
        const QChar quote = !value.contains(QLatin1Char('"')) || value.contains(QLatin1Char('\''))
                                ? QLatin1Char('"')
                                : QLatin1Char('\'');
        if (quote == QLatin1Char('"'))
            value.replace(QLatin1Char('"'), QLatin1String("&quot;"));
        out += QLatin1Char('=') + quote + value + quote;
    }
    out += tag.selfClosing ? QLatin1String(" />") : QLatin1String(">");
    return out;
}

// The value of the last declaration of a CSS property in a style attribute
// (lower case, trimmed), or null.
QString cssValue(const QString& style, QStringView property)
{
    QString found;
    // Later declarations overwrite found, so the last one wins; a declaration without a colon is
    // skipped, and property names compare without case.
    for (const QString& declaration : style.split(u';')) {
        const qsizetype colon = declaration.indexOf(u':');
        if (colon < 0)
            continue;
        if (QStringView(declaration).left(colon).trimmed().compare(property, Qt::CaseInsensitive) == 0)
            found = declaration.mid(colon + 1).trimmed().toLower();
    }
    return found;
}

struct CssLength {
    double value = 0; // CSS pixels, or percent
    bool percent = false;
    bool valid = false;
};

// A CSS length in pixels (96 to the inch) or percent; invalid for "auto", other
// keywords, negative and absurd values.
CssLength cssLength(const QString& text)
{
    // The first matching suffix wins, so "rem" is listed before "em", which it also ends with. The
    // percent entry keeps the number as it is and only marks it; "12pt" becomes 16 pixels.
    static const struct {
        const char* unit;
        double pixels;
    } Units[] = {{"px", 1}, {"pt", 96.0 / 72}, {"pc", 16}, {"in", 96}, {"cm", 96 / 2.54}, {"mm", 96 / 25.4},
                 {"rem", 16}, {"em", 16}, {"%", 1}};
    QString value = text.trimmed().toLower();
    // "!important" is dropped, so "10px !important" still reads as 10 pixels.
    value.remove(QLatin1String("!important"));
    value = value.trimmed();
    double factor = 1;
    bool percent = false;
    for (const auto& unit : Units) {
        if (value.endsWith(QLatin1String(unit.unit))) {
            value.chop(qsizetype(qstrlen(unit.unit)));
            factor = unit.pixels;
            percent = unit.unit[0] == '%';
            break;
        }
    }
    bool ok = false;
    const double number = value.trimmed().toDouble(&ok);
    // !(number >= 0) also rejects NaN; a bare number without a unit counts as pixels.
    if (!ok || !(number >= 0) || number > 100000)
        return {};
    return {number * factor, percent, true};
}

QString pixelText(double pixels)
{
    // Rounds to two decimals, and 'g' drops trailing zeros: 16.6666 gives "16.67", 16.0 gives
    // "16".
    return QString::number(qRound(pixels * 100) / 100.0, 'g', 10);
}

// CSS width and height of images, tables and cells as the attributes Qt reads
// (the style wins over the attributes, as in browsers). Qt takes no percentage
// for an image: it becomes pixels of the page's text width.
bool sizesFromStyle(StartTag& tag, double textWidthPixels)
{
    const bool image = tag.name == u"img";
    if (!image && tag.name != u"table" && tag.name != u"td" && tag.name != u"th")
        return false;
    const QString style = tag.value(u"style");
    if (style.isEmpty())
        return false;
    bool changed = false;
    const CssLength width = cssLength(cssValue(style, u"width"));
    // Percentages above 100 are dropped. For an image, 50% of a 600-pixel text width becomes
    // width="300"; tables and cells keep "50%".
    if (width.valid && !(width.percent && width.value > 100)) {
        if (!width.percent)
            tag.setAttribute(QStringLiteral("width"), pixelText(width.value));
        else if (image)
            tag.setAttribute(QStringLiteral("width"), pixelText(width.value / 100 * textWidthPixels));
        else
            tag.setAttribute(QStringLiteral("width"), pixelText(width.value) + QLatin1Char('%'));
        changed = true;
    }
    const CssLength height = cssLength(cssValue(style, u"height"));
    // Only images get a height, and only in absolute units.
    if (image && height.valid && !height.percent) {
        tag.setAttribute(QStringLiteral("height"), pixelText(height.value));
        changed = true;
    }
    return changed;
}

// Lists: Qt reads the marker of "list-style" only when it stands alone
// ("square", not "square outside"), and knows no start number; the number goes
// along as a marked number prefix that the builder takes off again.
bool listHints(StartTag& tag)
{
    bool changed = false;
    const QString style = tag.value(u"style");
    const QString shorthand = cssValue(style, u"list-style");
    // Only when no list-style-type is given: the first marker word in the shorthand is added as
    // its own declaration, with latin names as alpha, e.g. "upper-latin inside" adds
    // list-style-type:upper-alpha.
    if (!shorthand.isNull() && cssValue(style, u"list-style-type").isNull()) {
        static const QStringList Markers = {u"disc"_qs,        u"circle"_qs,      u"square"_qs,
                                            u"decimal"_qs,     u"lower-alpha"_qs, u"upper-alpha"_qs,
                                            u"lower-latin"_qs, u"upper-latin"_qs, u"lower-roman"_qs,
                                            u"upper-roman"_qs, u"none"_qs};
        for (const QString& word : shorthand.split(u' ', Qt::SkipEmptyParts)) {
            if (Markers.contains(word)) {
                QString type = word;
                type.replace(u"latin"_qs, u"alpha"_qs);
                tag.addStyle(QStringLiteral("list-style-type:") + type);
                changed = true;
                break;
            }
        }
    }
    if (tag.name == u"ol") {
        bool ok = false;
        const int start = tag.value(u"start").trimmed().toInt(&ok);
        // Start 1 needs no mark. Any other start goes between two ListStartMark characters; the
        // first arg fills both %1 placeholders and the second arg fills %2.
        if (ok && start != 1 && start >= 0 && start < 100000) {
            tag.addStyle(QStringLiteral("-qt-list-number-prefix:\"%1%2%1\"").arg(QChar(ListStartMark)).arg(start));
            changed = true;
        }
    }
    return changed;
}

// Whether a border declaration draws a line: it names a line style and no
// zero width.
bool drawsLine(const QString& value)
{
    if (value.isEmpty())
        return false;
    // A "none" or "hidden" word, or any zero width such as "0" or "0px", means no line. Otherwise
    // a named style is needed, so "1px solid #ccc" draws a line and "1px #ccc" does not.
    bool styled = false;
    for (const QString& word : value.split(u' ', Qt::SkipEmptyParts)) {
        if (word == u"none" || word == u"hidden")
            return false;
        if (word == u"solid" || word == u"dashed" || word == u"dotted" || word == u"double"
            || word == u"groove" || word == u"ridge" || word == u"inset" || word == u"outset")
            styled = true;
        // Trailing letters and '%' are taken as the unit and the rest is read as a number; a word
        // like "red" leaves no number.
        qsizetype unit = word.size();
        while (unit > 0 && (word[unit - 1].isLetter() || word[unit - 1] == u'%'))
            --unit;
        bool number = false;
        const double width = word.left(unit).toDouble(&number);
        if (number && width == 0)
            return false;
    }
    return styled;
}

// Whether a side of an element's box shows a line.
bool drawsSide(const QString& style, QStringView side)
{
    // The side's own shorthand wins, then its border-side-style, then the general border.
    const QString own = cssValue(style, QStringLiteral("border-%1").arg(side));
    if (!own.isNull())
        return drawsLine(own);
    const QString ownStyle = cssValue(style, QStringLiteral("border-%1-style").arg(side));
    if (!ownStyle.isNull())
        return drawsLine(ownStyle);
    return drawsLine(cssValue(style, u"border"));
}

// A line at the left alone: the bar of a quote, not the frame of a box.
bool hasLeftBar(const StartTag& tag)
{
    const QString style = tag.value(u"style");
    // A full frame also draws its top, so it is not taken as a quote bar.
    return !style.isEmpty() && drawsSide(style, u"left") && !drawsSide(style, u"top");
}

// A cited blockquote, or a blockquote or div with a bar at its left; a shaded
// one is a highlighted note, not a quote.
bool isReplyQuote(const StartTag& tag)
{
    if (tag.name == u"blockquote" && tag.value(u"type").trimmed().compare(u"cite", Qt::CaseInsensitive) == 0)
        return true;
    const QString style = tag.value(u"style");
    // background-color wins over background when both are set.
    const QString background = cssValue(style, u"background-color").isNull() ? cssValue(style, u"background")
                                                                               : cssValue(style, u"background-color");
    const bool shaded = !background.isEmpty() && background != u"none" && background != u"transparent";
    // A bgcolor attribute also counts as shading.
    return hasLeftBar(tag) && !shaded && tag.value(u"bgcolor").isEmpty();
}

// Elements that start a paragraph of their own.
bool startsParagraph(const QString& name)
{
    static const QStringList names = {
        u"p"_qs,  u"div"_qs, u"li"_qs, u"blockquote"_qs, u"pre"_qs, u"h1"_qs, u"h2"_qs, u"h3"_qs,
        u"h4"_qs, u"h5"_qs,  u"h6"_qs, u"dd"_qs,         u"dt"_qs,  u"address"_qs, u"center"_qs, u"hr"_qs};
    return names.contains(name);
}

bool isRawTextTag(const QString& name)
{
    // Their content is not markup, so addHtmlHints copies them through to their end tag without
    // looking for tags inside.
    return name == u"script" || name == u"style" || name == u"textarea" || name == u"title"
        || name == u"xmp" || name == u"plaintext";
}

// An entry on the stack of open elements; quote is set only for reply quotes.
struct Open {
    QString name;
    bool quote = false;
};

} // namespace

// Removes the first pair of marks and the number between them from the prefix and returns that
// number. Without a pair it returns 1 and leaves the prefix unchanged; an unreadable number still
// loses its marks and gives 1.
int listStartOfPrefix(QString& prefix)
{
    const qsizetype open = prefix.indexOf(QChar(ListStartMark));
    const qsizetype close = open < 0 ? -1 : prefix.indexOf(QChar(ListStartMark), open + 1);
    if (close < 0)
        return 1;
    bool ok = false;
    const int start = QStringView(prefix).mid(open + 1, close - open - 1).toInt(&ok);
    prefix.remove(open, close - open + 1);
    return ok ? start : 1;
}

int quoteLevelState(int level)
{
    // Levels are clamped to 1..MaxQuoteLevel, so even 0 maps to level 1.
    return QuoteStateBase + qBound(1, level, MaxQuoteLevel);
}

int quoteLevelOfState(int state)
{
    const int level = state - QuoteStateBase;
    // Any other state, such as -1 for a block without one, gives level 0.
    return level >= 1 && level <= MaxQuoteLevel ? level : 0;
}

QString addHtmlHints(const QString& html, double textWidthPixels)
{
    QString out;
    // Reserves a sixteenth more than the page for the styles that get added.
    out.reserve(html.size() + html.size() / 16);
    std::vector<Open> open; // blockquotes, divs and tables, innermost last

    // Counts reply quotes from the innermost element outwards and stops at the nearest table. For
    // quote, table, quote, a paragraph in the inner quote gets level 1.
    const auto quoteLevel = [&] {
        int level = 0;
        for (auto it = open.rbegin(); it != open.rend() && it->name != u"table"; ++it)
            level += it->quote ? 1 : 0;
        return level;
    };

    const qsizetype n = html.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype lt = copyTextToTag(html, i, out);
        if (lt < 0)
            break;
        if (const qsizetype end = commentEnd(html, lt); end >= 0) {
            out += QStringView(html).mid(lt, end - lt);
            i = end;
            continue;
        }
        const bool isEnd = lt + 1 < n && html[lt + 1] == u'/';
        const qsizetype nameStart = lt + (isEnd ? 2 : 1);
        // A '<' not followed by a letter, after an optional '/', is copied as a plain character,
        // e.g. in "a < b".
        if (nameStart >= n || !html[nameStart].isLetter()) {
            out += u'<';
            i = lt + 1;
            continue;
        }
        const qsizetype end = tagEnd(html, lt);
        const QStringView text = QStringView(html).mid(lt, end - lt);
        i = end;
        if (isEnd) {
            qsizetype nameEnd = nameStart;
            while (nameEnd < end && isTagNameChar(html[nameEnd]))
                ++nameEnd;
            const QString name = html.mid(nameStart, nameEnd - nameStart).toLower();
            // An end tag pops the innermost open element of its name together with everything
            // opened inside it, so unclosed inner divs do not keep their quote level. An end tag
            // with no open match changes nothing.
            if (name == u"blockquote" || name == u"div" || name == u"table") {
                for (auto k = open.size(); k > 0; --k) {
                    if (open[k - 1].name == name) {
                        open.resize(k - 1);
                        break;
                    }
                }
            }
            out += text;
            continue;
        }

        StartTag tag = parseStartTag(text);
        if (isRawTextTag(tag.name)) {
            // The end tag is searched for without regard to case; without one, the rest of the
            // page is copied unchanged.
            const qsizetype close = html.indexOf(QStringLiteral("</") + tag.name, end, Qt::CaseInsensitive);
            const qsizetype after = close < 0 ? n : tagEnd(html, close);
            out += QStringView(html).mid(lt, after - lt);
            i = after;
            continue;
        }
        bool changed = sizesFromStyle(tag, textWidthPixels);
        if (tag.name == u"ul" || tag.name == u"ol")
            changed = listHints(tag) || changed;
        // A self-closing div or blockquote opens nothing, so it is not pushed.
        if (!tag.selfClosing && (tag.name == u"blockquote" || tag.name == u"div" || tag.name == u"table")) {
            const bool quote = tag.name != u"table" && isReplyQuote(tag);
            open.push_back({tag.name, quote});
            if (quote) {
                tag.addStyle(QStringLiteral("margin-left:%1px").arg(QuoteIndentPixels));
                changed = true;
            }
        }
        if (startsParagraph(tag.name)) {
            // The element itself is already on the stack, so a cited blockquote's own tag gets
            // level 1.
            if (const int level = quoteLevel(); level > 0) {
                tag.addStyle(QStringLiteral("-qt-user-state:%1").arg(quoteLevelState(level)));
                changed = true;
            }
        }
        // Unchanged tags are copied exactly as written, so the page's own spelling survives.
        if (changed)
            out += writeStartTag(tag);
        else
            out += text;
    }
    return out;
}

} // namespace qm::engine::reader
