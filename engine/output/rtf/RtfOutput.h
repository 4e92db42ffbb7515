#pragma once
// The growing RTF text: control words, groups and escaped text appended to one
// byte array (amortised constant time per byte, so huge documents stay linear).

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>

namespace qm::engine {

class RtfOutput {
public:
    void reserve(qsizetype bytes) { m_out.reserve(bytes); }

    // "\name" and "\nameN". A following text gets a delimiting space.
    void word(const char* name);
    void word(const char* name, qint64 value);
    void open();  // "{"
    void close(); // "}"
    void newline(); // a line break between control words, ignored by readers

    // Text: "\", "{" and "}" escaped, tab, line separator and no-break space as
    // control words, other non-ASCII as \uN followed by the windows-1252 byte
    // (or "?"), characters outside the BMP as two \u, control characters dropped.
    void text(QStringView text);

    // Bytes as hexadecimal digits in lines of 128 (picture data).
    void hex(QByteArrayView bytes);

    // Bytes copied as they are (already valid RTF).
    void raw(QByteArrayView bytes);

    const QByteArray& bytes() const { return m_out; }
    QByteArray take() { return std::move(m_out); }

private:
    void delimit();
    void appendNumber(qint64 value);
    void appendCharacter(char16_t unit, char16_t next, bool& skipNext);

    QByteArray m_out;
    bool m_needsDelimiter = false;
};

} // namespace qm::engine
