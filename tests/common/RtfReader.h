/*
 * Parses the RTF bytes once, in the constructor, into a flat token list in which each token
 * carries the group depth it sits in, and records each group when its closing brace arrives. All
 * queries then scan that list. The group and word lookups filter it directly. bodyText, textOf,
 * styleOf and paragraphWords walk it in order and leave out hidden destination groups: they
 * remember the depth of the group's Open token until a Close token with the same depth appears,
 * since a matched Open and Close share a depth. Text is matched token by token, so a needle split
 * by a line break or a control word is not found.
 */
#pragma once
// A small RTF reader for tests: tokenizes control words, control symbols,
// groups and text, and answers the questions tests ask of written RTF (is it
// balanced, which control words occur, what does a destination hold, what
// plain text does the body show).

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace qm::test {

class RtfReader {
public:
    struct Token {
        // Open and Close are braces; Word is a control word with an optional numeric parameter;
        // Symbol is a backslash followed by one non-letter; Text is a run of other bytes.
        enum Kind { Open, Close, Word, Symbol, Text };
        Kind kind = Text;
        QByteArray name; // control word or symbol ("'" for \'hh)
        bool hasParameter = false;
        // For \'hh the parameter holds the byte value, e.g. \'e9 gives 233.
        qint64 parameter = 0;
        QByteArray text;
        int depth = 0; // group depth the token is in
    };

    // Built in closeGroup, so m_groups is in closing order: inner groups come before the groups
    // around them.
    struct Group {
        qsizetype open = 0;  // token index of "{"
        qsizetype close = 0; // token index of the matching "}"
        qsizetype begin = 0; // byte offsets of "{" and after "}"
        qsizetype end = 0;
        QByteArray destination; // first control word (after \* for ignorable ones)
        bool ignorable = false; // {\* ...}
    };

    struct Picture {
        QByteArray blip; // "pngblip", "jpegblip", ...
        // Decoded from the hex text directly inside the pict group; text of nested groups does not
        // count.
        QByteArray data; // the decoded bytes
        qint64 goalWidth = 0;
        qint64 goalHeight = 0;
    };

    explicit RtfReader(QByteArray rtf) : m_rtf(std::move(rtf)) { tokenize(); }

    const QByteArray& rtf() const { return m_rtf; }
    const QList<Token>& tokens() const { return m_tokens; }
    const QList<Group>& allGroups() const { return m_groups; }

    // Every "{" has its "}", nothing closes more than it opened, and the whole
    // document is one group.
    bool balanced() const { return m_balanced; }

    bool hasWord(QByteArrayView name) const { return countWord(name) > 0; }

    // Matches the exact name and ignores parameters, so countWord("fs") counts \fs20 and \fs24
    // alike; words inside hidden destinations count too.
    int countWord(QByteArrayView name) const
    {
        int n = 0;
        for (const Token& t : m_tokens)
            n += (t.kind == Token::Word && t.name == name) ? 1 : 0;
        return n;
    }

    // The parameters of every occurrence of a control word, in order.
    QList<qint64> parameters(QByteArrayView name) const
    {
        QList<qint64> values;
        for (const Token& t : m_tokens) {
            // An occurrence without a parameter contributes 0.
            if (t.kind == Token::Word && t.name == name)
                values.append(t.parameter);
        }
        return values;
    }

    // Groups whose destination is that control word ("fonttbl", "fldinst", "pict").
    QList<Group> groups(QByteArrayView destination) const
    {
        // Hidden and visible groups alike, in closing order.
        QList<Group> found;
        for (const Group& g : m_groups) {
            if (g.destination == destination)
                found.append(g);
        }
        return found;
    }

    // The raw bytes of the first such group, braces included; empty if none.
    QByteArray destination(QByteArrayView name) const
    {
        // Since groups are in closing order, "first" means the first to close, which for nested
        // groups with the same destination is the inner one.
        const QList<Group> found = groups(name);
        return found.isEmpty() ? QByteArray() : raw(found.first());
    }

    // begin and end are byte offsets into m_rtf, so the result is the exact source text with both
    // braces.
    QByteArray raw(const Group& group) const { return m_rtf.mid(group.begin, group.end - group.begin); }

    // Control word names inside a group, in order.
    QList<QByteArray> wordsIn(const Group& group) const
    {
        QList<QByteArray> names;
        // The range runs from brace to brace and takes in nested groups, so the destination word
        // itself and the words of inner groups are listed too.
        for (qsizetype i = group.open; i <= group.close; ++i) {
            if (m_tokens[i].kind == Token::Word)
                names.append(m_tokens[i].name);
        }
        return names;
    }

    // The text a reader shows for the whole document: destinations (tables of
    // fonts, colours and lists, info, pictures, field instructions, fallback
    // texts) left out, \par, \line and \row as "\n", \tab, \cell and \nestcell
    // as "\t".
    QString bodyText() const { return decode(0, m_tokens.size(), true); }

    // The decoded text inside a group (its nested destinations left out).
    QString textOf(const Group& group) const { return decode(group.open + 1, group.close, true); }

    // The texts of all field instructions ({\*\fldinst ...}).
    QStringList fieldInstructions() const
    {
        QStringList texts;
        // Nested groups are kept here (skipDestinations false); the leading \* symbol and the
        // fldinst word add no text in decode.
        for (const Group& g : groups("fldinst"))
            texts.append(decode(g.open + 1, g.close, false).trimmed());
        return texts;
    }

    QList<Picture> pictures() const
    {
        QList<Picture> found;
        for (const Group& g : groups("pict")) {
            Picture picture;
            QByteArray hex;
            for (qsizetype i = g.open + 1; i < g.close; ++i) {
                const Token& t = m_tokens[i];
                // Any word ending in "blip" sets the type and a later one overrides it. Only text
                // one level below the group's Open token, that is directly inside the group,
                // counts as hex data.
                if (t.kind == Token::Word && t.name.endsWith("blip"))
                    picture.blip = t.name;
                else if (t.kind == Token::Word && t.name == "picwgoal")
                    picture.goalWidth = t.parameter;
                else if (t.kind == Token::Word && t.name == "pichgoal")
                    picture.goalHeight = t.parameter;
                else if (t.kind == Token::Text && t.depth == m_tokens[g.open].depth + 1)
                    hex += t.text;
            }
            // The tokenizer already dropped line breaks, so hex split over lines joins up; fromHex
            // skips characters that are not hex digits.
            picture.data = QByteArray::fromHex(hex);
            found.append(picture);
        }
        return found;
    }

    struct Font {
        QByteArray family;   // \fswiss, \froman, \fmodern ...
        QString name;
        QString alternative; // {\*\falt ...}
    };

    // The entries of the font table by number.
    QHash<qint64, Font> fonts() const
    {
        QHash<qint64, Font> table;
        const QList<Group> tables = groups("fonttbl");
        if (tables.isEmpty())
            return table;
        const Group& fonttbl = tables.first();
        // Entries are the groups one level inside the table, e.g. {\f0\fswiss Arial;} in
        // {\fonttbl{\f0\fswiss Arial;}}.
        const int entryDepth = m_tokens[fonttbl.open].depth + 1;
        for (const Group& g : m_groups) {
            // Skips groups outside the table, the table itself, and groups nested deeper, such as
            // {\*\falt ...}.
            if (g.open <= fonttbl.open || g.close >= fonttbl.close || m_tokens[g.open].depth != entryDepth)
                continue;
            // The family is the last word directly in the entry that starts with f, is longer than
            // one letter and is not \fcharset or \fprq.
            Font font;
            qint64 number = -1;
            for (qsizetype i = g.open + 1; i < g.close; ++i) {
                const Token& t = m_tokens[i];
                // The number comes from the first \f directly in the entry; the number < 0 test
                // keeps a later \f from replacing it.
                if (t.kind == Token::Word && t.depth == entryDepth + 1 && t.name == "f" && number < 0)
                    number = t.parameter;
                else if (t.kind == Token::Word && t.depth == entryDepth + 1 && t.name.size() > 1
                         && t.name.startsWith('f') && t.name != "fcharset" && t.name != "fprq")
                    font.family = t.name;
            }
            // textOf leaves out nested hidden groups such as falt, so the alternative name stays
            // out of the name; the closing semicolon is cut next.
            font.name = textOf(g).trimmed();
            if (font.name.endsWith(QLatin1Char(';')))
                font.name.chop(1);
            // Every falt group inside the entry is checked, so with several the last one wins.
            for (const Group& alt : groups("falt")) {
                if (alt.open > g.open && alt.close < g.close)
                    font.alternative = decode(alt.open + 1, alt.close, false).trimmed();
            }
            // Entries without \f are dropped; a repeated number keeps the later entry.
            if (number >= 0)
                table.insert(number, font);
        }
        return table;
    }

    // The font and size (half points) of the characters where a text first
    // shows in the body, following \plain, \f, \fs and groups; nothing when the
    // text does not show.
    struct TextStyle {
        // These defaults also apply after \plain: font 0 and 24 half points, that is 12 pt.
        qint64 font = 0;
        qint64 halfPoints = 24;
        bool found = false;
    };
    TextStyle styleOf(const QString& needle) const
    {
        // Each group starts with a copy of the style around it, and closing it restores that
        // style. The bottom entry is never removed, so a stray } leaves the outer style in place.
        QList<TextStyle> stack{TextStyle{}};
        int skipDepth = -1;
        for (qsizetype i = 0; i < m_tokens.size(); ++i) {
            const Token& t = m_tokens[i];
            if (skipDepth >= 0) {
                if (t.kind == Token::Close && t.depth == skipDepth)
                    skipDepth = -1;
                continue;
            }
            switch (t.kind) {
            case Token::Open:
                // A hidden destination is skipped whole, so \f and \fs in the font table or a
                // picture do not change the style. Its Open is not pushed and its Close is
                // swallowed by the skip, so the stack stays in step.
                if (i + 1 < m_tokens.size() && isHiddenStart(m_tokens[i + 1])) {
                    skipDepth = t.depth;
                    break;
                }
                stack.append(stack.last());
                break;
            case Token::Close:
                if (stack.size() > 1)
                    stack.removeLast();
                break;
            case Token::Word:
                if (t.name == "plain")
                    stack.last() = TextStyle{};
                else if (t.name == "f")
                    stack.last().font = t.parameter;
                else if (t.name == "fs")
                    stack.last().halfPoints = t.parameter;
                break;
            case Token::Text:
                if (QString::fromLatin1(t.text).contains(needle)) {
                    TextStyle style = stack.last();
                    style.found = true;
                    return style;
                }
                break;
            case Token::Symbol: break;
            }
        }
        // found stays false when no visible text token contains the needle.
        return {};
    }

    // The control words (with their parameters, "li720") of the paragraph where a
    // text first shows: from its \pard up to the text.
    QList<QByteArray> paragraphWords(const QString& needle) const
    {
        QList<QByteArray> words;
        int skipDepth = -1;
        for (qsizetype i = 0; i < m_tokens.size(); ++i) {
            const Token& t = m_tokens[i];
            if (skipDepth >= 0) {
                if (t.kind == Token::Close && t.depth == skipDepth)
                    skipDepth = -1;
                continue;
            }
            // The hidden group's own tokens, including its Close, are then passed over by the skip
            // branch.
            if (t.kind == Token::Open && i + 1 < m_tokens.size() && isHiddenStart(m_tokens[i + 1]))
                skipDepth = t.depth;
            else if (t.kind == Token::Word && t.name == "pard")
                words.clear();
            // \pard clears the list and is then appended itself, so after a \pard the list starts
            // with "pard". Words in nested groups before the text are kept, since closing a group
            // removes nothing.
            if (t.kind == Token::Word)
                words.append(t.name + (t.hasParameter ? QByteArray::number(t.parameter) : QByteArray()));
            else if (t.kind == Token::Text && QString::fromLatin1(t.text).contains(needle))
                return words;
        }
        // Empty when the text does not show.
        return {};
    }

    // "Name size" of the characters where a text first shows, e.g. "Arial 11".
    QString fontOf(const QString& needle) const
    {
        const TextStyle style = styleOf(needle);
        if (!style.found)
            return QStringLiteral("(not shown)");
        // A font number missing from the table gives an empty name. Half points are halved as a
        // double, e.g. \fs22 gives "11" and \fs21 gives "10.5".
        return fonts().value(style.font).name + QLatin1Char(' ') + QString::number(style.halfPoints / 2.0);
    }

    // Values 0x80 to 0x9F are looked up in High; each other value becomes the code point with the
    // same number, e.g. 0xE9 gives U+00E9.
    static QChar windows1252(int byte)
    {
        static constexpr char16_t High[32] = {
            0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
            0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
        return byte >= 0x80 && byte < 0xA0 ? QChar(High[byte - 0x80]) : QChar(char16_t(byte));
    }

private:
    static bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    void tokenize()
    {
        const qsizetype n = m_rtf.size();
        int depth = 0;
        // Counts groups opened at depth 0. balanced needs exactly one, so "{a}{b}" is unbalanced
        // even though every brace matches.
        int topGroups = 0;
        bool negative = false;
        QList<qsizetype> open; // token indexes of open groups
        qsizetype i = 0;
        while (i < n) {
            const char c = m_rtf[i];
            if (c == '{') {
                open.append(m_tokens.size());
                // The byte offset of each "{" is kept by token index so closeGroup can fill
                // Group::begin.
                m_openOffsets.insert(m_tokens.size(), i);
                // Open carries the depth outside the group; the tokens inside get depth + 1.
                m_tokens.append(Token{Token::Open, {}, false, 0, {}, depth});
                if (depth == 0)
                    ++topGroups;
                ++depth;
                ++i;
            } else if (c == '}') {
                // Decrementing first gives the Close token the same depth as its Open. A stray }
                // at depth 0 sets negative and the depth stays 0.
                --depth;
                if (depth < 0) {
                    negative = true;
                    depth = 0;
                }
                m_tokens.append(Token{Token::Close, {}, false, 0, {}, depth});
                // A } with no open group still becomes a token but makes no Group.
                if (!open.isEmpty())
                    closeGroup(open.takeLast(), m_tokens.size() - 1, i + 1);
                ++i;
            } else if (c == '\\') {
                ++i;
                // A lone backslash at the end stops tokenizing without adding a token.
                if (i >= n)
                    break;
                if (isLetter(m_rtf[i])) {
                    const qsizetype start = i;
                    while (i < n && isLetter(m_rtf[i]))
                        ++i;
                    Token t{Token::Word, m_rtf.mid(start, i - start), false, 0, {}, depth};
                    const qsizetype numberStart = i;
                    // A '-' counts only when digits follow; otherwise i goes back and the '-' is
                    // later read as text. For example, \li-720 gives li with -720.
                    if (i < n && m_rtf[i] == '-')
                        ++i;
                    if (i < n && isDigit(m_rtf[i])) {
                        while (i < n && isDigit(m_rtf[i]))
                            ++i;
                        t.hasParameter = true;
                        t.parameter = m_rtf.mid(numberStart, i - numberStart).toLongLong();
                    } else {
                        i = numberStart;
                    }
                    if (i < n && m_rtf[i] == ' ')
                        ++i; // the delimiter belongs to the control word
                    m_tokens.append(t);
                } else if (m_rtf[i] == '\'') {
                    Token t{Token::Symbol, "'", true, 0, {}, depth};
                    // The two characters after the quote are read as hex, giving 0 if they are not
                    // valid. i then moves past the quote and both digits; going past the end just
                    // ends the loop.
                    t.parameter = m_rtf.mid(i + 1, 2).toInt(nullptr, 16);
                    m_tokens.append(t);
                    i += 3;
                } else {
                    // Any other character after a backslash is a one-character symbol, e.g. \*,
                    // \~, \{ or \\.
                    m_tokens.append(Token{Token::Symbol, QByteArray(1, m_rtf[i]), false, 0, {}, depth});
                    ++i;
                }
            } else if (c == '\r' || c == '\n') {
                // Raw line breaks make no token.
                ++i;
            } else {
                const qsizetype start = i;
                // A text run stops at braces, backslashes and line breaks, so one visible line can
                // become several Text tokens.
                while (i < n && m_rtf[i] != '{' && m_rtf[i] != '}' && m_rtf[i] != '\\'
                       && m_rtf[i] != '\r' && m_rtf[i] != '\n')
                    ++i;
                m_tokens.append(Token{Token::Text, {}, false, 0, m_rtf.mid(start, i - start), depth});
            }
        }
        // negative catches input such as "}{a}", whose final depth, open list and group count
        // would otherwise pass.
        m_balanced = !negative && depth == 0 && open.isEmpty() && topGroups == 1;
    }

    void closeGroup(qsizetype openIndex, qsizetype closeIndex, qsizetype endOffset)
    {
        Group g;
        g.open = openIndex;
        g.close = closeIndex;
        g.end = endOffset;
        g.begin = m_openOffsets.value(openIndex, -1);
        qsizetype next = openIndex + 1;
        // An ignorable group starts with \*, and its destination is the word after that, e.g.
        // {\*\fldinst ...} has destination "fldinst".
        if (next < closeIndex && m_tokens[next].kind == Token::Symbol && m_tokens[next].name == "*") {
            g.ignorable = true;
            ++next;
        }
        // A group whose first token is text or another group gets an empty destination.
        if (next < closeIndex && m_tokens[next].kind == Token::Word)
            g.destination = m_tokens[next].name;
        m_groups.append(g);
    }

    // A group that starts with this token shows no text.
    static bool isHiddenStart(const Token& next)
    {
        static const QSet<QByteArray> Hidden = {
            "fonttbl", "colortbl", "stylesheet", "info", "listtable", "listoverridetable",
            "pict", "pntext", "listtext", "nonesttables", "fldinst", "generator", "header",
            "footer", "nesttableprops", "falt", "themedata"};
        // Any group starting with \* is hidden, whatever word follows it.
        return (next.kind == Token::Symbol && next.name == "*") || (next.kind == Token::Word && Hidden.contains(next.name));
    }

    // to is exclusive. With skipDestinations false, the text of nested hidden groups is kept.
    QString decode(qsizetype from, qsizetype to, bool skipDestinations) const
    {
        QString text;
        int skipDepth = -1; // depth of the group being left out
        int fallback = 0;   // characters still to skip after \uN
        for (qsizetype i = from; i < to; ++i) {
            const Token& t = m_tokens[i];
            if (skipDepth >= 0) {
                if (t.kind == Token::Close && t.depth == skipDepth)
                    skipDepth = -1;
                continue;
            }
            switch (t.kind) {
            case Token::Open:
                if (skipDestinations && i + 1 < to && isHiddenStart(m_tokens[i + 1]))
                    skipDepth = t.depth;
                break;
            case Token::Close: break;
            case Token::Word:
                if (t.name == "u") {
                    qint64 v = t.parameter;
                    if (v < 0)
                        v += 65536;
                    text += QChar(char16_t(v));
                    fallback = 1;
                    continue;
                }
                if (t.name == "par" || t.name == "line" || t.name == "row" || t.name == "nestrow")
                    text += QLatin1Char('\n');
                else if (t.name == "tab" || t.name == "cell" || t.name == "nestcell")
                    text += QLatin1Char('\t');
                break;
            case Token::Symbol:
                if (t.name == "'") {
                    if (fallback > 0) {
                        --fallback;
                        continue;
                    }
                    text += windows1252(int(t.parameter));
                } else if (t.name == "~") {
                    text += QChar(0x00A0);
                } else if (t.name == "_") {
                    text += QChar(0x2011);
                } else if (t.name == "\\" || t.name == "{" || t.name == "}") {
                    // \\, \{ and \} give the escaped character; other symbols such as \* add
                    // nothing.
                    text += QLatin1Char(t.name[0]);
                }
                break;
            case Token::Text: {
                QByteArray bytes = t.text;
                if (fallback > 0) {
                    bytes.remove(0, 1);
                    --fallback;
                }
                // Text bytes are widened as Latin-1, unlike \'hh, which goes through windows1252.
                text += QString::fromLatin1(bytes);
                break;
            }
            }
            // Any other token cancels a pending fallback, even an unused one. Tokens passed over
            // while skipping a group do not, because that branch continues first.
            fallback = 0;
        }
        return text;
    }

    QByteArray m_rtf;
    QList<Token> m_tokens;
    QList<Group> m_groups;
    // The byte offset of each "{", keyed by the index of its Open token.
    QHash<qsizetype, qsizetype> m_openOffsets;
    bool m_balanced = false;
};

} // namespace qm::test
