#include "HtmlNesting.h"
#include "LongWords.h"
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

// The size a kept table's grid will have: every row as wide as the widest,
// spans included. A cell that reaches down into later rows takes its columns
// there too (Qt ends such a cell at the table's last row).
struct TableShape {
    struct Reach {
        qsizetype columns;
        qsizetype lastRow;
    };
    bool kept = true;
    qsizetype rows = 0;   // rows started so far
    qsizetype width = 0;  // columns of the current row so far
    qsizetype widest = 0; // columns of the widest row
    qsizetype cells = 0;  // cells so far
    std::vector<Reach> reaching = {}; // cells of earlier rows that reach into this one

    void startRow()
    {
        ++rows;
        width = 0;
        std::erase_if(reaching, [&](const Reach& r) { return r.lastRow < rows; });
        for (const Reach& r : reaching)
            width += r.columns;
        widest = std::max(widest, width);
    }
    void addCell(qsizetype columns, qsizetype rowSpan)
    {
        ++cells;
        width += columns;
        widest = std::max(widest, width);
        if (rowSpan > 1)
            reaching.push_back({columns, rows + rowSpan - 1});
    }
    qsizetype grid() const { return rows * widest; }
};

// The value of a span attribute of a start tag, and where its digits are;
// 1 when the tag has none.
struct Span {
    qsizetype value = 1;
    qsizetype begin = -1;
    qsizetype end = -1;
};

Span spanAttribute(QStringView tag, QStringView name)
{
    Span span;
    qsizetype at = 0;
    while ((at = tag.indexOf(name, at, Qt::CaseInsensitive)) >= 0) {
        const bool starts = at > 0 && (tag[at - 1].isSpace() || tag[at - 1] == u'"' || tag[at - 1] == u'\'');
        qsizetype i = at + name.size();
        at = i;
        if (!starts)
            continue;
        while (i < tag.size() && tag[i].isSpace())
            ++i;
        if (i >= tag.size() || tag[i] != u'=')
            continue;
        ++i;
        while (i < tag.size() && (tag[i].isSpace() || tag[i] == u'"' || tag[i] == u'\''))
            ++i;
        qsizetype end = i;
        while (end < tag.size() && tag[end].isDigit())
            ++end;
        if (end == i)
            return span;
        span.begin = i;
        span.end = end;
        // Leading digits past what any table needs all read as "very large".
        span.value = end - i > 9 ? 999999999 : tag.mid(i, end - i).toLongLong();
        return span;
    }
    return span;
}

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
    std::vector<TableShape> tables; // each open table, innermost last
    int keptTables = 0;

    auto innerTableDropped = [&] { return !tables.empty() && !tables.back().kept; };
    auto popTop = [&] {
        const Open top = stack.back();
        stack.pop_back();
        if (--openCount[top.name] == 0)
            openCount.remove(top.name);
        if (top.kept && !isTablePart(top.name))
            --keptContainers;
        if (top.name == u"table") {
            if (tables.back().kept)
                --keptTables;
            tables.pop_back();
        }
        return top;
    };

    // The innermost table would grow past its grid budget: it ends here, and
    // the rest of it is flattened like a table nested too deeply. Everything
    // still open inside it is closed first.
    auto endTableHere = [&] {
        qsizetype k = qsizetype(stack.size()) - 1;
        while (k >= 0 && stack[size_t(k)].name != u"table")
            --k;
        for (qsizetype j = qsizetype(stack.size()) - 1; j >= k && j >= 0; --j) {
            Open& open = stack[size_t(j)];
            if (!open.kept)
                continue;
            out += QStringLiteral("</") + open.name + u'>';
            open.kept = false;
            if (!isTablePart(open.name))
                --keptContainers;
        }
        tables.back().kept = false;
        --keptTables;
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
    HtmlWordBreaker words;
    while (i < n) {
        const qsizetype lt = html.indexOf(u'<', i);
        words.appendText(out, QStringView(html).mid(i, (lt < 0 ? n : lt) - i));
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
        if (++tagCount > limits.tags) {
            qCDebug(lcEngine) << "HTML has more than" << limits.tags << "tags; the rest is shown as text";
            what.tagsDropped = true;
            what.restAt = lt;
            break;
        }
        const QString name = html.mid(nameStart, nameEnd - nameStart).toLower();
        const qsizetype end = tagEnd(html, lt);
        const QStringView tag = QStringView(html).mid(lt, end - lt);
        i = end;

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
        QString clamped; // the tag with its spans clamped, when they were
        if (name == u"table") {
            keep = keep && keptTables < limits.tables;
            tables.push_back({keep});
            if (keep)
                ++keptTables;
        } else if (isTablePart(name)) {
            // A row or cell grows its table's grid: spans are clamped, and a table
            // whose grid would pass its budget ends where it would.
            if (!tables.empty() && tables.back().kept && (name == u"tr" || name == u"td" || name == u"th")) {
                TableShape& table = tables.back();
                if (name == u"tr" || table.rows == 0)
                    table.startRow();
                if (name != u"tr") {
                    Span columns = spanAttribute(tag, u"colspan");
                    Span rows = spanAttribute(tag, u"rowspan");
                    for (Span* span : {&columns, &rows}) {
                        if (span->value <= limits.span)
                            continue;
                        if (clamped.isEmpty())
                            clamped = tag.toString();
                        span->value = limits.span;
                    }
                    if (!clamped.isEmpty()) {
                        // The later value first, so that the earlier one's place holds.
                        Span later = columns.begin > rows.begin ? columns : rows;
                        Span earlier = columns.begin > rows.begin ? rows : columns;
                        for (const Span& span : {later, earlier})
                            if (span.begin >= 0)
                                clamped.replace(span.begin, span.end - span.begin, QString::number(span.value));
                        if (!what.spansClamped)
                            qCDebug(lcEngine) << "Table cells span more than" << limits.span
                                              << "columns or rows; their spans are cut to that";
                        what.spansClamped = true;
                    }
                    table.addCell(std::max<qsizetype>(1, columns.value), rows.value);
                }
                if (table.grid() > limits.tableGrid + limits.gridPerCell * table.cells
                    || table.widest > limits.tableColumns) {
                    qCDebug(lcEngine) << "A table's grid would grow past" << limits.gridPerCell
                                      << "places a cell or" << limits.tableColumns
                                      << "columns; the rest of it is flattened";
                    endTableHere();
                }
            }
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
            if (clamped.isEmpty())
                out += tag;
            else
                out += clamped;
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
