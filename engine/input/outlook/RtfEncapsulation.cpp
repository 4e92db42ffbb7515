/*
 * Recovers the HTML or plain text that an RTF body wraps. EncapsulationOf reads only the start of
 * the document to find \fromhtml or \fromtext; Deencapsulate then runs an Extractor over the whole
 * RTF, which keeps a stack of group states, copying the parent's state on each opening brace and
 * popping on each closing one. Text is copied where the current state allows it: inside \*\htmltag
 * and \*\mhtmltag groups, and in normal text unless \htmlrtf turns it off. The font table gives
 * each font its code page, and raw bytes are gathered per code page and decoded together in flush.
 */
#include "RtfEncapsulation.h"

#include "RtfTokenizer.h"

#include <QHash>

#include <vector>

namespace qm::engine::outlook {

namespace {

// Groups nested deeper than this get no state of their own; the tokens inside them are counted
// past and ignored.
constexpr int MaxDepth = 512;

class Extractor {
public:
    explicit Extractor(const QByteArray& rtf) : rtf_(rtf) {}

    QString run()
    {
        RtfTokenizer tokens(rtf_);
        states_.push_back(State{});
        for (RtfToken t = tokens.next(); t.kind != RtfToken::End; t = tokens.next()) {
            // overflow_ counts the braces opened beyond MaxDepth, so everything up to the matching
            // close of the first too-deep group is dropped.
            if (overflow_ > 0) {
                overflow_ += t.kind == RtfToken::Open ? 1 : t.kind == RtfToken::Close ? -1 : 0;
                continue;
            }
            switch (t.kind) {
            case RtfToken::Open:
                if (states_.size() >= MaxDepth) {
                    overflow_ = 1;
                    break;
                }
                states_.push_back(state());
                state().groupStart = true;
                state().starred = false;
                break;
            case RtfToken::Close:
                // Gathered bytes are decoded before the group's state, and with it the group's
                // code page, goes away.
                flush();
                // The root state is never popped, so a stray closing brace still leaves a state to
                // work with.
                if (states_.size() > 1) {
                    // Kept from the group just closed, so that the next \*\htmltag can tell
                    // whether it repeats it.
                    lastWasMhtmltag_ = state().destination == Destination::Tag && state().mhtml;
                    lastTagParameter_ = state().tagParameter;
                    states_.pop_back();
                }
                state().skipCount = 0;
                break;
            case RtfToken::Symbol:
                symbol(t.symbol);
                break;
            case RtfToken::Hex:
                if (consumeSkip())
                    break;
                if (copying())
                    bytes(QByteArray(1, char(t.byte)));
                break;
            case RtfToken::Text:
                text(t.word);
                break;
            case RtfToken::Word:
                word(t);
                break;
            case RtfToken::Binary:
            case RtfToken::End:
                break;
            }
            // groupStart stays true only across the opening brace and a \*, so a destination word
            // is recognized only as the group's first word, with or without \* before it.
            if (t.kind != RtfToken::Open && !(t.kind == RtfToken::Symbol && t.symbol == '*'))
                state().groupStart = false;
        }
        flush();
        return out_;
    }

private:
    enum class Destination { Normal, Tag, FontTable, Skip };
    struct State {
        Destination destination = Destination::Normal;
        bool suppressed = false;
        bool groupStart = false;
        bool starred = false;
        bool mhtml = false;
        int tagParameter = -1;
        int uc = 1;
        int skipCount = 0;
        int font = -1;
    };

    const QByteArray& rtf_;
    std::vector<State> states_;
    int overflow_ = 0;
    QString out_;
    QByteArray pending_;
    int pendingCodepage_ = 0;
    int defaultCodepage_ = 1252;
    QHash<int, int> fontCodepages_;
    int tableFont_ = -1;
    bool lastWasMhtmltag_ = false;
    int lastTagParameter_ = -2;

    State& state() { return states_.back(); }

    bool copying() const
    {
        const State& s = states_.back();
        // Tag text is copied even under \htmlrtf, since suppression is checked only for normal
        // text; the font table and skipped groups copy nothing.
        return s.destination == Destination::Tag || (s.destination == Destination::Normal && !s.suppressed);
    }

    // The code page of the text at hand: a tag's text is in the document's
    // code page, other text in that of its font.
    int codepage() const
    {
        const State& s = states_.back();
        // A font with no code page (0) falls back to the document's \ansicpg, which is 1252 until
        // one is given.
        if (s.destination != Destination::Tag && s.font >= 0) {
            const int cp = fontCodepages_.value(s.font, 0);
            if (cp > 0)
                return cp;
        }
        return defaultCodepage_;
    }

    void flush()
    {
        if (!pending_.isEmpty())
            out_ += DecodeCodepage(pending_, pendingCodepage_);
        pending_.clear();
    }

    void bytes(const QByteArray& b)
    {
        const int cp = codepage();
        // Bytes in one code page are gathered, so a multi-byte character written as two hex
        // escapes is decoded as a single sequence.
        if (cp != pendingCodepage_)
            flush();
        pendingCodepage_ = cp;
        pending_ += b;
    }

    void put(const QString& text)
    {
        // Gathered bytes are decoded first, so the text keeps its order.
        flush();
        out_ += text;
    }

    bool consumeSkip()
    {
        if (state().skipCount > 0) {
            --state().skipCount;
            return true;
        }
        return false;
    }

    void text(QByteArrayView run)
    {
        if (state().destination == Destination::FontTable || !copying())
            return;
        qsizetype from = 0;
        while (from < run.size() && state().skipCount > 0) {
            --state().skipCount;
            ++from;
        }
        if (from < run.size())
            bytes(run.sliced(from).toByteArray());
    }

    void symbol(char c)
    {
        // \* only marks the group as one to skip when its destination word is not understood; the
        // \* itself is not copied.
        if (c == '*') {
            state().starred = true;
            return;
        }
        if (consumeSkip() || !copying())
            return;
        switch (c) {
        case '\\':
        case '{':
        // Escaped braces and backslashes are literal bytes in the current code page.
        case '}': bytes(QByteArray(1, c)); break;
        case '~': put(QStringLiteral("\u00A0")); break;
        case '_': put(QStringLiteral("\u2011")); break;
        case '\n': put(QStringLiteral("\r\n")); break;
        default: break;
        }
    }

    void word(const RtfToken& t)
    {
        State& s = state();
        const QByteArrayView w = t.word;
        if (s.groupStart) {
            if (s.starred && (w == "htmltag" || w == "mhtmltag")) {
                // An \*\htmltag that repeats the \*\mhtmltag before it (the same
                // tag with its original address) is left out: the message's own
                // references are what resolve.
                const bool repeat = w == "htmltag" && lastWasMhtmltag_ && lastTagParameter_ == t.parameter;
                s.destination = repeat ? Destination::Skip : Destination::Tag;
                s.mhtml = w == "mhtmltag";
                s.tagParameter = t.parameter;
                lastWasMhtmltag_ = false;
                return;
            }
            if (w == "fonttbl") {
                s.destination = Destination::FontTable;
                return;
            }
            // Starred groups other than the tag ones, and the listed tables, pictures, objects,
            // headers and footers, are skipped whole, since their nested groups inherit Skip.
            if (s.starred || w == "colortbl" || w == "stylesheet" || w == "info" || w == "pict" || w == "object" ||
                w == "header" || w == "footer" || w == "listtable" || w == "listoverridetable") {
                s.destination = Destination::Skip;
                return;
            }
        }
        if (s.destination == Destination::Skip)
            return;
        if (s.destination == Destination::FontTable) {
            // In the font table, \f names the entry that the following \fcharset and \cpg
            // describe.
            if (w == "f")
                tableFont_ = t.parameter;
            else if (w == "fcharset" && CodepageOfCharset(t.parameter) > 0 && !fontCodepages_.contains(tableFont_))
                fontCodepages_.insert(tableFont_, CodepageOfCharset(t.parameter));
            else if (w == "cpg" && t.parameter > 0)
                fontCodepages_.insert(tableFont_, t.parameter);
            return;
        }
        if (w == "htmlrtf") {
            // \htmlrtf and \htmlrtf1 start suppression; only \htmlrtf0 ends it.
            s.suppressed = !t.hasParameter || t.parameter != 0;
            return;
        }
        if (w == "ansicpg" && t.parameter > 0) {
            defaultCodepage_ = t.parameter;
            return;
        }
        if (w == "f") {
            s.font = t.parameter;
            return;
        }
        if (w == "uc") {
            s.uc = std::clamp(t.parameter, 0, 16);
            return;
        }
        if (w == "u") {
            if (!copying())
                return;
            put(QString(QChar(char16_t(t.parameter < 0 ? t.parameter + 65536 : t.parameter))));
            // Sets the fallback skip that consumeSkip and text() then count down.
            s.skipCount = s.uc;
            return;
        }
        // Any other control word counts as one fallback character while a skip is pending.
        if (consumeSkip() || !copying())
            return;
        if (w == "par" || w == "line")
            put(QStringLiteral("\r\n"));
        else if (w == "tab")
            put(QStringLiteral("\t"));
        else if (const QString special = RtfSymbolCharacter(w); !special.isEmpty())
            put(special);
    }
};

} // namespace

EncapsulatedBody::Kind EncapsulationOf(const QByteArray& rtf)
{
    RtfTokenizer tokens(rtf);
    int depth = 0;
    // At most 400 tokens are read. The encapsulation word sits in the document header, which ends
    // at the first text, \par or \pard at depth 1, or when the outer group closes.
    for (int n = 0; n < 400; ++n) {
        const RtfToken t = tokens.next();
        if (t.kind == RtfToken::End)
            break;
        if (t.kind == RtfToken::Open)
            ++depth;
        else if (t.kind == RtfToken::Close && --depth <= 0)
            break;
        else if (t.kind == RtfToken::Text && depth == 1)
            break; // the document's text has begun: the header is over
        else if (t.kind == RtfToken::Word && depth == 1) {
            // \fromhtml with no parameter or with 1 marks HTML; \fromhtml0 does not.
            if (t.word == "fromhtml" && (!t.hasParameter || t.parameter == 1))
                return EncapsulatedBody::Html;
            if (t.word == "fromtext")
                return EncapsulatedBody::Text;
            if (t.word == "pard" || t.word == "par")
                break;
        }
    }
    return EncapsulatedBody::None;
}

EncapsulatedBody Deencapsulate(const QByteArray& rtf)
{
    EncapsulatedBody body;
    body.kind = EncapsulationOf(rtf);
    // Plain RTF gives kind None and no content; the extractor runs only for encapsulated bodies.
    if (body.kind != EncapsulatedBody::None)
        body.content = Extractor(rtf).run();
    return body;
}

} // namespace qm::engine::outlook
