#pragma once
// Splits RTF into its tokens: group braces, control words with their
// parameters, control symbols, escaped bytes, binary data and runs of text.
// Every length comes from the bytes at hand: a control word is at most 32
// letters, a parameter at most 10 digits (larger ones are clamped), binary
// data never reaches past the end.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace qm::engine::outlook {

struct RtfToken {
    enum Kind { End, Open, Close, Word, Symbol, Hex, Binary, Text };
    Kind kind = End;
    QByteArrayView word;   // a control word's name; the bytes of text or binary data
    bool hasParameter = false;
    int parameter = 0;
    char symbol = 0;       // a control symbol's character
    quint8 byte = 0;       // the value of \'hh
};

class RtfTokenizer {
public:
    explicit RtfTokenizer(QByteArrayView rtf) : rtf_(rtf) {}
    RtfToken next();
    qsizetype position() const { return at_; }

private:
    QByteArrayView rtf_;
    qsizetype at_ = 0;
    qint64 pendingBinary_ = -1; // set by \binN: that many bytes of data follow
};

// The code page of a font's \fcharsetN; 0 when it names none.
int CodepageOfCharset(int charset);

// Bytes of text in a Windows code page (1252 when it is 0 or unknown), as text.
QString DecodeCodepage(const QByteArray& bytes, int codepage);

// The character a control word stands for (\lquote, \bullet, \emdash ...);
// empty for any other word.
QString RtfSymbolCharacter(QByteArrayView word);

} // namespace qm::engine::outlook
