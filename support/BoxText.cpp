/*
 * Converts box texts for display and inserts break chances into long runs without spaces, so boxes
 * can wrap them.
 */
#include "BoxText.h"

#include "PathUtils.h"

namespace qm {

QString BoxDisplayText(const QString& text)
{
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // CR LF is replaced first, because otherwise each CR LF would become two line breaks.
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

QString WithBreakChances(const QString& text, int longestRun)
{
    QString out;
    out.reserve(text.size() + text.size() / 8);
    qsizetype wordStart = 0;
    // The loop runs to text.size() inclusive, so the last word, which has no space after it, is
    // written out too.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !text.at(i).isSpace())
            continue;
        const QStringView word = QStringView(text).mid(wordStart, i - wordStart);
        if (word.size() <= longestRun) {
            out += word;
        } else {
            int sinceChance = 0;
            for (qsizetype j = 0; j < word.size(); ++j) {
                out += word.at(j);
                ++sinceChance;
                const bool last = j + 1 == word.size();
                // No chance is added after the final character. With longestRun 4, "abcdefgh"
                // becomes "abcd", a chance, then "efgh".
                if (!last && (word.at(j) == kSeparator || sinceChance >= longestRun)) {
                    out += kBreakChance;
                    sinceChance = 0;
                }
            }
        }
        if (i < text.size())
            out += text.at(i);
        wordStart = i + 1;
    }
    return out;
}

} // namespace qm
