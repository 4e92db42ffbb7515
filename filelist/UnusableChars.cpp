#include "UnusableChars.h"

namespace qm {

// With a UTF-8 locale every character can be written in a path, so what makes a
// name unusable is a control character (below 32, or 127 to 159), "?", or bytes
// that are not valid UTF-8. Names read from the file system come through
// QFile::decodeName, which turns every invalid byte sequence into U+FFFD; that
// character therefore stands for invalid bytes. A surrogate without its partner
// cannot be written as UTF-8 and counts as invalid as well.
bool HasUnusableChars(const QString& name)
{
    const qsizetype n = name.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = name.at(i).unicode();
        if (c < 32 || (c >= 127 && c <= 159) || c == u'?' || c == QChar::ReplacementCharacter)
            return true;
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 < n && QChar::isLowSurrogate(name.at(i + 1).unicode())) {
                ++i;
                continue;
            }
            return true;
        }
        if (QChar::isLowSurrogate(c))
            return true;
    }
    return false;
}

} // namespace qm
