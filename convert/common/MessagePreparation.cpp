#include "MessagePreparation.h"

#include "HeaderBlock.h"
#include "HeaderScan.h"
#include "ReadFileToString.h"

#include "engine/input/MessageOutline.h"
#include "support/FileDescriptor.h"
#include "support/Failure.h"
#include "support/FileUtils.h"
#include "support/GuardedSteps.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

namespace {

// Steps 182 to 188 once the outline and the body tag (at `pos`) are known.
PreparedText placeAt(const QByteArray& text, const engine::MessageOutline& outline, qsizetype pos,
                     const HeaderValues& values, GuardedSteps& run);

} // namespace

PreparedText PlaceHeaderBlock(const QByteArray& text, const HeaderValues& values, GuardedSteps& run)
{
    qsizetype pos = -1;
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
    return placeAt(text, outline, pos, values, run);
}

namespace {

PreparedText placeAt(const QByteArray& text, const engine::MessageOutline& outline, qsizetype pos,
                     const HeaderValues& values, GuardedSteps& run)
{
    qsizetype close = -1;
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

} // namespace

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

namespace {

// A large message is read in pieces of this size.
constexpr qint64 Piece = 4 * 1024 * 1024;

// The four values from a large file read piece by piece, each piece ending
// where no folded line continues; nothing when a piece has no such end.
std::optional<HeaderValues> scanLargeFile(int fd, qint64 size, GuardedSteps& run)
{
    HeaderValues values;
    QByteArray piece;
    for (qint64 offset = 0; offset < size && !AllFound(values);) {
        const qint64 length = qMin(Piece, size - offset);
        if (!ReadAt(fd, piece, offset, length))
            return std::nullopt;
        qsizetype cut = piece.size();
        if (offset + length < size) {
            cut = -1;
            for (qsizetype lf = piece.lastIndexOf('\n', piece.size() - 2); lf >= 0; lf = piece.lastIndexOf('\n', lf - 1)) {
                if (piece[lf + 1] != ' ' && piece[lf + 1] != '\t') {
                    cut = lf + 1;
                    break;
                }
                if (lf == 0)
                    break;
            }
            if (cut <= 0)
                return std::nullopt;
            piece.truncate(cut);
        }
        values = ScanHeaderLines(piece, run, values);
        offset += cut;
    }
    return values;
}

// Inserts `block` at `at` of the open file, moving what follows it from the
// end backwards, a piece at a time.
bool insertInFile(int fd, qint64 size, qint64 at, const QByteArray& block)
{
    QByteArray piece;
    for (qint64 end = size; end > at;) {
        const qint64 begin = qMax(at, end - Piece);
        if (!ReadAt(fd, piece, begin, end - begin) || !WriteAt(fd, piece, begin + block.size()))
            return false;
        end = begin;
    }
    return WriteAt(fd, block, at);
}

// Steps 144 to 190 for a large message, which is never held in memory whole:
// its lines are scanned a piece at a time, only the HTML that takes the block
// is read, and the block goes into the file in place. False when the message
// must be read whole after all (it needs mending, has a line too long to judge
// in pieces, or a piece cannot be read).
bool prepareLargeMessage(const QString& temporaryPath, GuardedSteps& run)
{
    FileDescriptor file = FileDescriptor::open(QFile::encodeName(temporaryPath), O_RDWR | O_NOFOLLOW);
    struct stat info {};
    if (!file.valid() || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_size < engine::LargeMessageFile)
        return false;
    const qint64 size = info.st_size;
    const std::optional<engine::MessageOutline> found = engine::OutlineMessageFile(file.get(), size);
    if (!found)
        return false;
    run.step(144, [] {});
    const std::optional<HeaderValues> values = scanLargeFile(file.get(), size, run);
    if (!values)
        return false;
    // The HTML that takes the block, with positions from its start.
    engine::MessageOutline outline = *found;
    QByteArray html;
    if (outline.htmlBegin >= 0) {
        if (!ReadAt(file.get(), html, outline.htmlBegin, outline.htmlEnd - outline.htmlBegin))
            return false;
        outline.htmlEnd -= outline.htmlBegin;
    }
    const qint64 htmlBegin = outline.htmlBegin;
    outline.htmlBegin = htmlBegin >= 0 ? 0 : -1;
    qsizetype pos = -1;
    run.step(180, [&] { pos = findBodyTag(html, outline.htmlBegin, outline.htmlEnd); });
    const PreparedText prepared = placeAt(html, outline, pos, *values, run);
    html = QByteArray();
    run.step(190, [&] {
        if (prepared.at >= 0 && !insertInFile(file.get(), size, htmlBegin + prepared.at, prepared.block))
            raiseErrno(errno, temporaryPath);
    });
    return true;
}

} // namespace

void PrepareMessage(const QString& temporaryPath, GuardedSteps& run)
{
    if (prepareLargeMessage(temporaryPath, run))
        return;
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
