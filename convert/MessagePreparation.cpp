#include "MessagePreparation.h"

#include "HeaderBlock.h"

#include "support/FileUtils.h"
#include "support/GuardedSteps.h"

#include <cstring>

namespace qm {

namespace {

bool isFieldNameChar(char c) { return c > ' ' && c < 127 && c != ':'; }

// Where the message's own header ends: just after the first empty line when the
// text begins with a header field, else 0 (a file without a header). The body
// tag is looked for only after it, so a Subject such as "<body>" cannot pull the
// block into the header.
qsizetype headerEnd(const QByteArray& text)
{
    qsizetype i = 0;
    while (i < text.size() && isFieldNameChar(text[i]))
        ++i;
    if (i == 0 || i >= text.size() || text[i] != ':')
        return 0;
    qsizetype pos = 0;
    for (;;) {
        const qsizetype lf = text.indexOf('\n', pos);
        if (lf < 0)
            return text.size(); // nothing but header
        pos = lf + 1;
        if (pos < text.size() && text[pos] == '\n')
            return pos + 1;
        if (pos + 1 < text.size() && text[pos] == '\r' && text[pos + 1] == '\n')
            return pos + 2;
    }
}

// Position of the first "<body" at or after from, letter case ignored; -1 if none.
qsizetype findBodyTag(const QByteArray& text, qsizetype from)
{
    const char* data = text.constData();
    const char* end = data + text.size();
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

} // namespace

QByteArray InsertHeaderBlock(const QByteArray& text, const HeaderValues& values, GuardedSteps& run)
{
    qsizetype pos = -1;
    qsizetype close = -1;
    QByteArray prepared;
    run.step(180, [&] { pos = findBodyTag(text, headerEnd(text)); });
    if (run.test(182, [&] { return pos < 0; }))
        return text;
    run.step(184, [&] { close = text.indexOf('>', pos); });
    if (run.test(186, [&] { return close < 0; }))
        return text;
    run.step(188, [&] {
        const QByteArray block = HeaderBlockHtml(values);
        prepared.reserve(text.size() + block.size());
        prepared.append(text.constData(), close + 1);
        prepared.append(block);
        prepared.append(text.constData() + close + 1, text.size() - close - 1);
    });
    return prepared;
}

void PrepareMessage(const QString& temporaryPath, GuardedSteps& run)
{
    QByteArray text;
    run.step(144, [&] { text = ReadFileToString(temporaryPath, run.boxes()); });
    const HeaderValues values = ScanHeaderLines(text, run);
    const QByteArray prepared = InsertHeaderBlock(text, values, run);
    text = QByteArray(); // one copy of a large message in memory at a time
    run.step(190, [&] { WriteStringToFile(prepared, temporaryPath); });
}

} // namespace qm
