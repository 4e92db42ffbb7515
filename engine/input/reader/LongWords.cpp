#include "LongWords.h"

namespace qm::engine::reader {

namespace {

bool endsWord(QChar c)
{
    return c.isSpace() || c.unicode() == WordBreak;
}

} // namespace

QString breakLongWords(const QString& text)
{
    // Most text has no such word: it is returned as it is, without a copy.
    qsizetype run = 0;
    qsizetype first = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        run = endsWord(text[i]) ? 0 : run + 1;
        if (run > LongestWord) {
            first = i;
            break;
        }
    }
    if (first < 0)
        return text;
    QString out;
    out.reserve(text.size() + text.size() / LongestWord + 1);
    out += QStringView(text).first(first);
    run = LongestWord;
    for (qsizetype i = first; i < text.size(); ++i) {
        const QChar c = text[i];
        if (endsWord(c)) {
            run = 0;
        } else if (++run > LongestWord) {
            // Not between the two halves of a surrogate pair.
            if (!c.isLowSurrogate()) {
                out += QChar(WordBreak);
                run = 1;
            }
        }
        out += c;
    }
    return out;
}

void HtmlWordBreaker::appendText(QString& out, QStringView text)
{
    // The longest character reference there is ("&CounterClockwiseContourIntegral;").
    constexpr qsizetype LongestReference = 40;
    qsizetype copied = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (endsWord(c)) {
            run_ = 0;
            reference_ = 0;
            continue;
        }
        // Inside a reference: after its '&', up to and including its ';'.
        if (reference_ > 0 && (reference_ > LongestReference || !(c.isLetterOrNumber() || c == u'#' || c == u';')))
            reference_ = 0;
        const bool inside = reference_ > 0;
        if (++run_ > LongestWord && !inside && !c.isLowSurrogate()) {
            out += text.mid(copied, i - copied);
            out += QChar(WordBreak);
            copied = i;
            run_ = 1;
        }
        if (c == u'&')
            reference_ = 1;
        else if (inside)
            reference_ = c == u';' ? 0 : reference_ + 1;
    }
    out += text.mid(copied);
}

} // namespace qm::engine::reader
