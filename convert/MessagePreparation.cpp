#include "MessagePreparation.h"

#include "HeaderBlock.h"
#include "HeaderScan.h"
#include "ReadFileToString.h"

#include "engine/input/MessageOutline.h"
#include "support/FileUtils.h"
#include "support/GuardedSteps.h"

#include <cstring>

namespace qm {

namespace {

// Position of the first "<body" in [from, to), letter case ignored; -1 if none.
qsizetype findBodyTag(const QByteArray& text, qsizetype from, qsizetype to)
{
    if (from < 0 || to > text.size() || from >= to)
        return -1;
    const char* data = text.constData();
    const char* end = data + to;
    for (const char* p = data + from; p < end;) {
        p = static_cast<const char*>(std::memchr(p, '<', size_t(end - p)));
        if (!p || end - p < 5)
            return -1;
        if ((p[1] | 0x20) == 'b' && (p[2] | 0x20) == 'o' && (p[3] | 0x20) == 'd' &&
            (p[4] | 0x20) == 'y')
            return p - data;
        ++p;
    }
    return -1;
}

// Whether text[from, to) shows any text in a browser: characters outside tags,
// comments and the head, title, style and script elements.
bool showsTextBefore(const QByteArray& text, qsizetype from, qsizetype to)
{
    static const char* const hidden[] = {"head", "title", "style", "script"};
    qsizetype i = from;
    while (i < to) {
        const char c = text[i];
        if (c == '<') {
            if (text.mid(i, 4) == "<!--") {
                const qsizetype close = text.indexOf("-->", i + 4);
                i = close < 0 || close >= to ? to : close + 3;
                continue;
            }
            bool skipped = false;
            for (const char* name : hidden) {
                const qsizetype n = qsizetype(std::strlen(name));
                if (i + 1 + n <= to && qstrnicmp(text.constData() + i + 1, name, size_t(n)) == 0) {
                    const char after = i + 1 + n < to ? text[i + 1 + n] : '>';
                    if (after != '>' && after != ' ' && after != '\t' && after != '\r' && after != '\n')
                        continue;
                    qsizetype close = i + 1 + n;
                    while ((close = text.indexOf("</", close)) >= 0 && close < to &&
                           qstrnicmp(text.constData() + close + 2, name, size_t(n)) != 0)
                        close += 2;
                    const qsizetype end = close < 0 || close >= to ? -1 : text.indexOf('>', close);
                    i = end < 0 || end >= to ? to : end + 1;
                    skipped = true;
                    break;
                }
            }
            if (skipped)
                continue;
            const qsizetype close = text.indexOf('>', i);
            i = close < 0 || close >= to ? to : close + 1;
            continue;
        }
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            return true;
        ++i;
    }
    return false;
}

} // namespace

PreparedText PlaceHeaderBlock(const QByteArray& text, const HeaderValues& values, GuardedSteps& run)
{
    qsizetype pos = -1;
    qsizetype close = -1;
    engine::MessageOutline outline;
    // Only a body tag of the HTML the engine will show as HTML takes the block:
    // a plain-text message that mentions "<body>", a Subject such as "<body>" or
    // the plain alternative of an HTML message keep their text as it is, and the
    // engine shows the header lines itself.
    run.step(180, [&] {
        // Without a body tag anywhere in the bytes there is none in the HTML:
        // most messages are spared reading their MIME structure twice.
        if (findBodyTag(text, 0, text.size()) < 0)
            return;
        outline = engine::OutlineMessage(text);
        pos = findBodyTag(text, outline.htmlBegin, outline.htmlEnd);
    });
    if (run.test(182, [&] { return pos < 0; }))
        return {text, -1, {}};
    run.step(184, [&] { close = text.indexOf('>', pos); });
    if (run.test(186, [&] { return close < 0 || close >= outline.htmlEnd; }))
        return {text, -1, {}};
    PreparedText prepared; // stays empty when the block cannot be made
    run.step(188, [&] {
        prepared.block = HeaderBlockHtml(values, outline.declaredCharset);
        // Text a browser shows before the body tag would come before the block:
        // the block then goes at the start of the HTML, so it stays on top.
        prepared.at = showsTextBefore(text, outline.htmlBegin, pos) ? outline.htmlBegin : close + 1;
        prepared.text = text;
    });
    return prepared;
}

QByteArray PreparedText::joined() const
{
    if (at < 0)
        return text;
    QByteArray out;
    out.reserve(text.size() + block.size());
    out.append(text.constData(), at);
    out.append(block);
    out.append(text.constData() + at, text.size() - at);
    return out;
}

QByteArray InsertHeaderBlock(const QByteArray& text, const HeaderValues& values, GuardedSteps& run)
{
    return PlaceHeaderBlock(text, values, run).joined();
}

void PrepareMessage(const QString& temporaryPath, GuardedSteps& run)
{
    QByteArray text;
    bool asInFile = false;
    run.step(144, [&] { text = ReadFileToString(temporaryPath, run.boxes(), &asInFile); });
    const HeaderValues values = ScanHeaderLines(text, run);
    const PreparedText prepared = PlaceHeaderBlock(text, values, run);
    text = QByteArray(); // one copy of a large message in memory at a time: the
                         // block is written between the two halves of the text
    run.step(190, [&] {
        if (prepared.at < 0) {
            if (!asInFile) // else the copy already holds these bytes
                WriteStringToFile(prepared.text, temporaryPath);
            return;
        }
        const QByteArrayView whole(prepared.text);
        WriteStringToFile({whole.first(prepared.at), QByteArrayView(prepared.block), whole.sliced(prepared.at)},
                          temporaryPath);
    });
}

} // namespace qm
