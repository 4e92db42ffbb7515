/*
 * Builds the ASCII-only HTML header block. HeaderBlockHtml decodes each of its four field lines
 * with DecodeHeaderLine, escapes them through appendEscaped (which writes numeric references with
 * appendReference), and ends each with a line break.
 */
#include "HeaderBlock.h"

#include "HeaderScan.h"

#include <QList>

#include "engine/input/HeaderBlockMarker.h"
#include "engine/input/MessageOutline.h"


namespace qm {

namespace {

void appendReference(QByteArray& out, char32_t code)
{
    out += "&#";
    out += QByteArray::number(quint32(code));
    out += ';';
}

void appendEscaped(QByteArray& out, const QString& text, bool bracketAddresses)
{
    const QList<uint> codes = text.toUcs4();
    for (const char32_t c : codes) {
        switch (c) {
        case '<': bracketAddresses ? void(out += '[') : void(out += "&lt;"); break;
        case '>': bracketAddresses ? void(out += ']') : void(out += "&gt;"); break;
        case '&': out += "&amp;"; break;
        case '=': appendReference(out, c); break;
        default:
            if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0))
                out += ' '; // control characters have no place in one line of text
            else if (c < 0x80)
                out += char(c);
            else
                appendReference(out, c);
        }
    }
}

} // namespace

QString DecodeHeaderLine(const QByteArray& line, const QByteArray& charset)
{
    const qsizetype colon = line.indexOf(':');
    if (colon < 0)
        return engine::DecodeHeaderValue(line, charset);
    // The name keeps its colon as Latin-1, and the value's leading space goes through the decoder:
    // "Subject: x" gives "Subject:" plus the decoded " x".
    return QString::fromLatin1(line.left(colon + 1)) + engine::DecodeHeaderValue(line.mid(colon + 1), charset);
}

QByteArray HeaderBlockHtml(const HeaderValues& values, const QByteArray& charset)
{
    QByteArray out = engine::HeaderBlockMarker();
    const auto field = [&](const QByteArray& line, bool bracketAddresses) {
        // An empty field still gets its "<br>", so the four lines keep their places.
        if (!line.isEmpty())
            appendEscaped(out, DecodeHeaderLine(line, charset), bracketAddresses);
        out += "<br>";
    };
    field(values.from, true);
    field(values.to, true);
    field(values.subject, false);
    field(values.date, false);
    out += "<br>";
    return out;
}

} // namespace qm
