#include "HtmlNesting.h"
#include "engine/document/HtmlTags.h"

#include "engine/document/EngineLog.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <vector>

namespace qm::engine::reader {

namespace {

const QSet<QString>& containerTags()
{
    static const QSet<QString> tags = {
        u"table"_qs,   u"ul"_qs,     u"ol"_qs,      u"dl"_qs,     u"menu"_qs,   u"dir"_qs,
        u"blockquote"_qs, u"div"_qs, u"center"_qs,  u"font"_qs,   u"span"_qs,   u"em"_qs,
        u"strong"_qs,  u"b"_qs,      u"i"_qs,       u"u"_qs,      u"s"_qs,      u"strike"_qs,
        u"small"_qs,   u"big"_qs,    u"sub"_qs,     u"sup"_qs,    u"code"_qs,   u"cite"_qs,
        u"q"_qs,       u"pre"_qs,    u"section"_qs, u"article"_qs, u"header"_qs, u"footer"_qs,
        u"nav"_qs,     u"aside"_qs,  u"main"_qs,    u"form"_qs,   u"fieldset"_qs, u"address"_qs,
        u"tt"_qs,      u"a"_qs,      u"nobr"_qs,    u"label"_qs,  u"abbr"_qs,   u"kbd"_qs,
        u"samp"_qs,    u"var"_qs,    u"dfn"_qs,     u"ins"_qs,    u"del"_qs,    u"mark"_qs,
        u"figure"_qs,  u"details"_qs, u"summary"_qs, u"h1"_qs,    u"h2"_qs,     u"h3"_qs,
        u"h4"_qs,      u"h5"_qs,     u"h6"_qs,      u"p"_qs,      u"li"_qs,     u"dd"_qs,
        u"dt"_qs,      u"td"_qs,     u"th"_qs,      u"tr"_qs,     u"tbody"_qs,  u"thead"_qs,
        u"tfoot"_qs,   u"caption"_qs,
    };
    return tags;
}

// Elements whose content is raw text up to their end tag.
bool isRawTextTag(const QString& name)
{
    return name == u"script" || name == u"style" || name == u"textarea" || name == u"title"
        || name == u"xmp" || name == u"plaintext";
}

bool isTablePart(const QString& name)
{
    return name == u"tr" || name == u"td" || name == u"th" || name == u"tbody" || name == u"thead"
        || name == u"tfoot" || name == u"caption" || name == u"col" || name == u"colgroup";
}

// Elements that the start of a sibling closes implicitly; they do not count as
// nesting when a document leaves them open.
bool closesImplicitly(const QString& name)
{
    return name == u"p" || name == u"li" || name == u"dd" || name == u"dt" || name == u"td"
        || name == u"th" || name == u"tr" || name == u"tbody" || name == u"thead" || name == u"tfoot"
        || name == u"caption";
}

bool isBlock(const QString& name)
{
    return name == u"div" || name == u"p" || name == u"blockquote" || name == u"ul" || name == u"ol"
        || name == u"dl" || name == u"table" || name == u"pre" || name == u"center" || name == u"h1"
        || name == u"h2" || name == u"h3" || name == u"h4" || name == u"h5" || name == u"h6"
        || name == u"section" || name == u"article" || name == u"header" || name == u"footer"
        || name == u"address" || name == u"form" || name == u"fieldset";
}

struct Open {
    QString name;
    bool kept;
};

} // namespace

QString boundHtmlNesting(const QString& html, const NestingLimits& limits, NestingReport* report)
{
    NestingReport unused;
    NestingReport& what = report ? *report : unused;
    QString out;
    out.reserve(html.size() + html.size() / 64);

    std::vector<Open> stack;
    QHash<QString, int> openCount; // how many of each name the stack holds
    int keptContainers = 0;
    std::vector<bool> tables; // kept state of each open table, innermost last
    int keptTables = 0;

    auto innerTableDropped = [&] { return !tables.empty() && !tables.back(); };
    auto popTop = [&] {
        const Open top = stack.back();
        stack.pop_back();
        if (--openCount[top.name] == 0)
            openCount.remove(top.name);
        if (top.kept && !isTablePart(top.name))
            --keptContainers;
        if (top.name == u"table") {
            if (tables.back())
                --keptTables;
            tables.pop_back();
        }
        return top;
    };

    auto closeOpenSibling = [&](const QString& name) {
        const bool cell = name == u"td" || name == u"th";
        const bool term = name == u"dd" || name == u"dt";
        auto matches = [&](const QString& open) {
            if (cell)
                return open == u"td" || open == u"th";
            if (term)
                return open == u"dd" || open == u"dt";
            return open == name;
        };
        auto isBoundary = [&](const QString& open) {
            if (open == u"table")
                return true;
            if (name == u"li")
                return open == u"ul" || open == u"ol" || open == u"menu" || open == u"dir";
            if (term)
                return open == u"dl";
            if (name == u"p")
                return open == u"div" || open == u"blockquote" || open == u"td" || open == u"th"
                    || open == u"li" || open == u"dd" || open == u"dt" || open == u"ul" || open == u"ol";
            return false;
        };
        // Look a bounded way up: a sibling buried deeper is left open.
        const qsizetype stop = std::max<qsizetype>(0, qsizetype(stack.size()) - 64);
        for (qsizetype k = qsizetype(stack.size()) - 1; k >= stop; --k) {
            if (matches(stack[size_t(k)].name)) {
                while (qsizetype(stack.size()) > k)
                    popTop();
                return;
            }
            if (isBoundary(stack[size_t(k)].name))
                return;
        }
    };

    const qsizetype n = html.size();
    qsizetype tagCount = 0;
    qsizetype i = 0;
    while (i < n) {
        const qsizetype lt = copyTextToTag(html, i, out);
        if (lt < 0)
            break;
        i = lt;

        if (const qsizetype end = commentEnd(html, lt); end >= 0) {
            i = end;
            continue; // comments carry nothing to show
        }
        const bool isEnd = lt + 1 < n && html[lt + 1] == u'/';
        qsizetype nameStart = lt + (isEnd ? 2 : 1);
        qsizetype nameEnd = nameStart;
        while (nameEnd < n && isTagNameChar(html[nameEnd]))
            ++nameEnd;
        if (nameEnd == nameStart || !html[nameStart].isLetter()) {
            if (lt + 1 < n && (html[lt + 1] == u'!' || html[lt + 1] == u'?')) {
                const qsizetype end = tagEnd(html, lt); // doctype, processing instruction
                out += QStringView(html).mid(lt, end - lt);
                i = end;
            } else {
                out += u"&lt;";
                i = lt + 1;
            }
            continue;
        }
        const QString name = html.mid(nameStart, nameEnd - nameStart).toLower();
        const qsizetype end = tagEnd(html, lt);
        const QStringView tag = QStringView(html).mid(lt, end - lt);
        i = end;

        if (++tagCount > limits.tags) {
            if (!what.tagsDropped)
                qCDebug(lcEngine) << "HTML has more than" << limits.tags << "tags; the rest is shown as text";
            what.tagsDropped = true;
            if (isRawTextTag(name) && !isEnd) { // its content is no text to show
                const qsizetype close = html.indexOf(QStringLiteral("</") + name, end, Qt::CaseInsensitive);
                i = close < 0 ? n : tagEnd(html, close);
            } else {
                out += u' ';
            }
            continue;
        }

        if (!isEnd && isRawTextTag(name)) {
            // Copy up to and including the matching end tag, untouched.
            qsizetype close = html.indexOf(QStringLiteral("</") + name, end, Qt::CaseInsensitive);
            qsizetype after = close < 0 ? n : tagEnd(html, close);
            out += tag;
            out += QStringView(html).mid(end, after - end);
            i = after;
            continue;
        }

        if (name == u"link" && !isEnd && !tag.endsWith(u"/>") && tag.endsWith(u'>')) {
            // Qt takes an unclosed <link> in the body for a hidden element that
            // holds the rest of the page; it is a void element.
            out += tag.chopped(1);
            out += u" />";
            continue;
        }

        if (!containerTags().contains(name)) {
            if (isTablePart(name) && innerTableDropped())
                continue; // col, colgroup of a flattened table
            out += tag;
            continue;
        }

        if (isEnd) {
            if (!openCount.contains(name)) {
                if (!(isTablePart(name) && innerTableDropped()))
                    out += tag;
                continue;
            }
            // Close everything opened after the matching element, then it.
            for (;;) {
                const Open top = popTop();
                if (top.name == name) {
                    if (top.kept)
                        out += tag;
                    else if (name == u"tr" || name == u"table")
                        out += u"<br>";
                    break;
                }
            }
            // Qt runs text that follows a nested block's end into that block
            // ("<div>a<div>b</div>c</div>" shows "a", "bc"); a break keeps it apart.
            if (isBlock(name) && !stack.empty()) {
                qsizetype next = i;
                while (next < n && html[next].isSpace())
                    ++next;
                if (next < n && html[next] != u'<')
                    out += u"<br>";
            }
            continue;
        }

        const bool selfClosing = tag.size() >= 2 && tag[tag.size() - 2] == u'/';
        if (selfClosing) {
            out += tag;
            continue;
        }

        // A start tag that implicitly closes an open sibling (<li> after <li>,
        // <td> after <td>, <p> after <p>) ends it and what was opened inside it.
        if (closesImplicitly(name))
            closeOpenSibling(name);

        bool keep = keptContainers < limits.containers;
        if (name == u"table") {
            keep = keep && keptTables < limits.tables;
            tables.push_back(keep);
            if (keep)
                ++keptTables;
        } else if (isTablePart(name)) {
            keep = !innerTableDropped(); // cells and rows follow their table
        }
        if (!keep && !what.levelsFlattened)
            qCDebug(lcEngine) << "HTML nests deeper than" << limits.containers << "blocks or" << limits.tables
                              << "tables; deeper ones are flattened, from a" << name << "on";
        what.levelsFlattened = what.levelsFlattened || !keep;
        stack.push_back({name, keep});
        ++openCount[name];
        if (keep) {
            if (!isTablePart(name))
                ++keptContainers;
            out += tag;
        } else if (name == u"td" || name == u"th") {
            out += u' ';
        } else if (name == u"li" || name == u"p" || name == u"div" || name == u"blockquote"
                   || name == u"dd" || name == u"dt") {
            out += u"<br>";
        }
    }
    return out;
}

} // namespace qm::engine::reader
