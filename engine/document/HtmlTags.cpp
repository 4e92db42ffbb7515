/*
 * Low-level scanning helpers over raw HTML strings, working with indices into the string: where a
 * tag ends, copying the text between tags, and skipping comments.
 */
#include "HtmlTags.h"

namespace qm::engine::reader {

bool isTagNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'-' || c == u'_' || c == u':';
}

qsizetype tagEnd(const QString& s, qsizetype lt)
{
    QChar quote;
    // Example: in <a title="x>y"> the '>' inside the quotes is skipped, and the end is just past
    // the final '>'.
    for (qsizetype i = lt + 1; i < s.size(); ++i) {
        const QChar c = s[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            // Quotes count only inside an attribute value (after '=').
            qsizetype j = i - 1;
            // Looks back over spaces, so a quote after '=' (even with spaces between) opens a
            // value, while a stray quote elsewhere does not.
            while (j > lt && s[j].isSpace())
                --j;
            if (s[j] == u'=')
                quote = c;
        } else if (c == u'>') {
            return i + 1;
        }
    }
    return s.size();
}

qsizetype copyTextToTag(const QString& html, qsizetype from, QString& out)
{
    const qsizetype lt = html.indexOf(u'<', from);
    // With no '<' left, everything from `from` to the end is copied.
    out += QStringView(html).mid(from, lt < 0 ? html.size() - from : lt - from);
    return lt;
}

qsizetype commentEnd(const QString& html, qsizetype lt)
{
    if (QStringView(html).mid(lt, 4) != u"<!--")
        return -1;
    const qsizetype close = html.indexOf(u"-->", lt + 4);
    // A comment that never closes takes the rest of the text.
    return close < 0 ? html.size() : close + 3;
}

} // namespace qm::engine::reader
