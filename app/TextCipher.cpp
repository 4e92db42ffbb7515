#include "TextCipher.h"

#include "support/Failure.h"

namespace qm {

namespace {

// Byte codes of the text: the UTF-8 bytes for plain text, the characters'
// own codes for enciphered text (whose characters all lie in 1 to 255).
QByteArray codesOf(const QString& text, bool enciphered)
{
    if (!enciphered)
        return text.toUtf8();
    QByteArray codes;
    codes.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() > 255)
            raise(err::InvalidCall); // not a text this cipher made
        codes.append(char(c.unicode()));
    }
    return codes;
}

QString run(const QString& text, const QByteArray& key, const std::function<void()>& yield,
            bool encipher)
{
    if (key.isEmpty())
        raise(err::InvalidCall);
    const QByteArray in = codesOf(text, !encipher);
    QByteArray out(in.size(), Qt::Uninitialized);
    qsizetype j = 0;
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (yield)
            yield();
        const int c = uchar(in[i]);
        const int k = uchar(key[j]);
        int r;
        if (encipher) {
            r = c + k;
            if (r > 255)
                r -= 255;
        } else {
            r = c - k;
            if (r < 1)
                r += 255;
        }
        out[i] = char(r);
        if (++j >= key.size())
            j = 0;
    }
    if (encipher)
        return QString::fromLatin1(out);
    return QString::fromUtf8(out);
}

} // namespace

QString EncipherText(const QString& text, const QByteArray& key, const std::function<void()>& yield)
{
    return run(text, key, yield, true);
}

QString DecipherText(const QString& text, const QByteArray& key, const std::function<void()>& yield)
{
    return run(text, key, yield, false);
}

} // namespace qm
