#include "MessageRepair.h"

#include "engine/document/EngineLog.h"

#include <algorithm>
#include <cstring>

namespace qm::engine::reader {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// "Name:" with printable, non-space name characters (spaces before the colon are
// tolerated, as GMime does).
bool isFieldLine(const char* p, const char* end)
{
    const char* q = p;
    while (q < end && uchar(*q) > ' ' && uchar(*q) < 127 && *q != ':')
        ++q;
    if (q == p)
        return false;
    while (q < end && (*q == ' ' || *q == '\t'))
        ++q;
    return q < end && *q == ':';
}

// The end of the line starting at p (the position of its '\n', or end).
const char* lineEnd(const char* p, const char* end)
{
    const void* lf = std::memchr(p, '\n', size_t(end - p));
    return lf ? static_cast<const char*>(lf) : end;
}

// A field name alone on its line, its colon on the folded line after it
// ("From" then " : a@b"): one field once unfolded.
bool isFoldedFieldName(const char* p, const char* eol, const char* end)
{
    const char* content = eol > p && eol[-1] == '\r' ? eol - 1 : eol;
    const char* q = p;
    while (q < content && uchar(*q) > ' ' && uchar(*q) < 127 && *q != ':')
        ++q;
    if (q == p || q != content || eol >= end)
        return false;
    const char* next = eol + 1;
    if (next >= end || (*next != ' ' && *next != '\t'))
        return false;
    while (next < end && (*next == ' ' || *next == '\t'))
        ++next;
    return next < end && *next == ':';
}

// Within the header starting at `start`: the position of the first line that is
// neither a field, nor a folded continuation, nor the empty line that ends the
// header; -1 when there is none. `mboxLine` allows a leading "From " line (a
// message saved from a mailbox keeps it, attached messages too).
qsizetype firstStrayLine(const QByteArray& bytes, qsizetype start, bool mboxLine)
{
    const char* data = bytes.constData();
    const char* end = data + bytes.size();
    const char* p = data + start;
    bool first = true;
    while (p < end) {
        const char* eol = lineEnd(p, end);
        const char* content = eol > p && eol[-1] == '\r' ? eol - 1 : eol;
        if (content == p)
            return -1; // the empty line: the header ends as it should
        const bool ok = isFieldLine(p, content) || (!first && (*p == ' ' || *p == '\t')) ||
                        (first && mboxLine && content - p >= 5 && std::memcmp(p, "From ", 5) == 0) ||
                        isFoldedFieldName(p, eol, end);
        if (!ok)
            return p - data;
        first = false;
        if (eol == end)
            return -1;
        p = eol + 1;
    }
    return -1;
}

bool startsWithNoCase(const char* p, const char* end, const char* word)
{
    for (; *word; ++p, ++word)
        if (p >= end || (*p | 0x20) != (*word | 0x20))
            return false;
    return true;
}

// For an "rfc822" at `hit`: where the body of the attached message begins, after
// the header of the part, when it is a part whose Content-Type is
// message/rfc822; NotAttached when it is not, NoHeaderEnd when the part's
// header does not end within the bytes, NoLineStart when the line's start is
// not within them and `startIsLineStart` (the bytes begin the file) is not set.
constexpr qsizetype NotAttached = -1;
constexpr qsizetype NoHeaderEnd = -2;
constexpr qsizetype NoLineStart = -3;

qsizetype attachedMessageStart(const QByteArray& bytes, qsizetype hit, bool startIsLineStart)
{
    const char* data = bytes.constData();
    const char* end = data + bytes.size();
    // "message/" before it, in a line that starts with "Content-Type:".
    if (hit < 8 || !startsWithNoCase(data + hit - 8, end, "message/"))
        return hit < 8 && !startIsLineStart ? NoLineStart : NotAttached;
    const char* lineStart = data + hit;
    while (lineStart > data && lineStart[-1] != '\n')
        --lineStart;
    if (lineStart == data && !startIsLineStart)
        return NoLineStart;
    if (!startsWithNoCase(lineStart, end, "content-type:"))
        return NotAttached;
    // The part's header ends at the next empty line.
    const char* p = lineEnd(data + hit, end);
    while (p < end) {
        const char* next = p + 1;
        if (next < end && *next == '\n')
            return next + 1 - data;
        if (next + 1 < end && next[0] == '\r' && next[1] == '\n')
            return next + 2 - data;
        p = lineEnd(next, end);
    }
    return NoHeaderEnd;
}

// Where the bodies of attached messages begin: after the header of each part
// whose Content-Type is message/rfc822.
std::vector<qsizetype> attachedMessageStarts(const QByteArray& bytes)
{
    std::vector<qsizetype> starts;
    for (qsizetype from = 0;;) {
        const qsizetype hit = bytes.indexOf("rfc822", from);
        if (hit < 0)
            break;
        from = hit + 6;
        const qsizetype start = attachedMessageStart(bytes, hit, true);
        if (start >= 0)
            starts.push_back(start);
    }
    return starts;
}

// Whether the header starting at `start` ends (with its empty line) within
// the bytes.
bool headerEndsWithin(const QByteArray& bytes, qsizetype start)
{
    const char* data = bytes.constData();
    const char* end = data + bytes.size();
    for (const char* p = data + start; p < end;) {
        const char* eol = lineEnd(p, end);
        const char* content = eol > p && eol[-1] == '\r' ? eol - 1 : eol;
        if (content == p && eol < end)
            return true;
        if (eol == end)
            return false;
        p = eol + 1;
    }
    return false;
}

} // namespace

bool isHeaderFieldLine(const QByteArray& line)
{
    return isFieldLine(line.constData(), line.constData() + line.size());
}

bool beginsLikeMessage(const QByteArray& bytes)
{
    if (bytes.startsWith("From "))
        return true;
    const char* data = bytes.constData();
    return isFieldLine(data, data + std::min<qsizetype>(bytes.size(), 998));
}

MessageRepair::MessageRepair(QByteArray given)
{
    if (given.startsWith("\xEF\xBB\xBF")) {
        given.remove(0, 3);
        skipped_ = 3;
    }
    text_ = given;
    // Blank lines or spaces before a first header field.
    qsizetype lead = 0;
    while (lead < given.size() && isBlank(given.at(lead)))
        ++lead;
    if (lead > 0 && lead < given.size() && beginsLikeMessage(given.mid(lead, 998))) {
        given.remove(0, lead);
        skipped_ += lead;
        qCDebug(lcEngine) << "Skipped" << lead << "blank characters before the first header field";
    }
    if (!beginsLikeMessage(given)) {
        bytes_ = std::move(given);
        return;
    }

    std::vector<qsizetype> strays;
    const qsizetype top = firstStrayLine(given, 0, true);
    if (top > 0)
        strays.push_back(top);
    for (const qsizetype start : attachedMessageStarts(given)) {
        const qsizetype stray = firstStrayLine(given, start, true);
        if (stray >= 0)
            strays.push_back(stray);
    }
    if (strays.empty()) {
        bytes_ = std::move(given);
        return;
    }
    std::sort(strays.begin(), strays.end());
    strays.erase(std::unique(strays.begin(), strays.end()), strays.end());
    const bool crlf = given.contains("\r\n");
    const QByteArray lineBreak = crlf ? QByteArray("\r\n") : QByteArray("\n");
    bytes_.reserve(given.size() + qsizetype(strays.size()) * lineBreak.size());
    qsizetype done = 0;
    for (const qsizetype at : strays) {
        bytes_.append(given.constData() + done, at - done);
        qCDebug(lcEngine) << "Inserted an empty line at byte" << at + skipped_
                          << "to end a header at a line that is no header field";
        insertions_.push_back({bytes_.size(), lineBreak.size()});
        bytes_.append(lineBreak);
        done = at;
    }
    bytes_.append(given.constData() + done, given.size() - done);
}

RepairVerdict repairWithin(const QByteArray& window, const RepairWindow& place)
{
    const bool fileEnd = place.atFileEnd;
    if (place.atFileStart) {
        if (window.startsWith("\xEF\xBB\xBF") || (!window.isEmpty() && isBlank(window.at(0))))
            return RepairVerdict::Unsure; // mended, or not a message at all
        if (!beginsLikeMessage(window))
            return RepairVerdict::Unsure;
        if (!fileEnd && !headerEndsWithin(window, 0))
            return RepairVerdict::Unsure;
        if (firstStrayLine(window, 0, true) > 0)
            return RepairVerdict::Mended;
    }
    for (qsizetype from = place.ownBegin;;) {
        const qsizetype hit = window.indexOf("rfc822", from);
        if (hit < 0 || hit >= place.ownEnd)
            break;
        from = hit + 6;
        const qsizetype start = attachedMessageStart(window, hit, place.atFileStart);
        if (start == NotAttached)
            continue;
        if (start == NoLineStart || (start == NoHeaderEnd && !fileEnd))
            return RepairVerdict::Unsure;
        if (start == NoHeaderEnd)
            continue;
        if (!fileEnd && !headerEndsWithin(window, start))
            return RepairVerdict::Unsure;
        if (firstStrayLine(window, start, true) >= 0)
            return RepairVerdict::Mended;
    }
    return RepairVerdict::Unchanged;
}

qsizetype MessageRepair::toGiven(qsizetype position) const
{
    qsizetype shift = 0;
    for (const Insertion& insertion : insertions_) {
        if (position < insertion.at)
            break;
        shift += std::min(insertion.length, position - insertion.at);
    }
    return position - shift + skipped_;
}

} // namespace qm::engine::reader
