/*
 * Maps attachment modes to and from their lower-case names through one table. It also builds the
 * pull-style byte readers that documents hold. FileBytesReader reads a file range in 256 KiB
 * pieces when asked, and CollectBytes gathers a reader's pieces into one array under a size limit.
 */
#include "MessageAttachments.h"

#include <QFile>

#include <limits>

namespace qm::engine {

namespace {

struct ModeName {
    AttachmentMode mode;
    const char* name;
};
// The order of this table sets the order of AttachmentModeNames.
constexpr ModeName modeNames[] = {{AttachmentMode::List, "list"},
                                  {AttachmentMode::Extract, "extract"},
                                  {AttachmentMode::Append, "append"},
                                  {AttachmentMode::Embed, "embed"}};

} // namespace

std::optional<AttachmentMode> AttachmentModeNamed(const QString& name)
{
    // Letter case is ignored, so "Extract" gives AttachmentMode::Extract.
    for (const ModeName& entry : modeNames)
        if (name.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0)
            return entry.mode;
    return std::nullopt;
}

QString AttachmentModeName(AttachmentMode mode)
{
    for (const ModeName& entry : modeNames)
        if (entry.mode == mode)
            return QString::fromLatin1(entry.name);
    // Reached only for a value outside the table, which gives an empty string.
    return {};
}

QStringList AttachmentModeNames()
{
    QStringList names;
    for (const ModeName& entry : modeNames)
        names << QString::fromLatin1(entry.name);
    return names;
}

std::optional<QByteArray> CollectBytes(const ByteReader& read, qint64 limit)
{
    // An empty reader gives none rather than empty bytes.
    if (!read)
        return std::nullopt;
    QByteArray bytes;
    bool tooLarge = false;
    const bool complete = read([&](const char* data, qsizetype size) {
        // The limit is checked before appending, so exactly limit bytes succeed and the first
        // piece that would pass the limit stops the reader.
        if (bytes.size() + size > limit) {
            tooLarge = true;
            return false;
        }
        bytes.append(data, size);
        return true;
    });
    if (!complete || tooLarge)
        return std::nullopt;
    return bytes;
}

ByteReader FileBytesReader(const QString& path, qint64 begin, qint64 end)
{
    // The file is opened anew on each call, so the reader can run more than once and holds no open
    // file between calls.
    return [path, begin, end](const ByteSink& sink) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || !file.seek(begin))
            return false;
        // With end -1, reading goes on until the end of the file.
        qint64 left = end < 0 ? std::numeric_limits<qint64>::max() : end - begin;
        QByteArray buffer(256 * 1024, Qt::Uninitialized);
        while (left > 0) {
            const qint64 got = file.read(buffer.data(), qMin<qint64>(buffer.size(), left));
            if (got < 0)
                return false;
            // Reaching end of file early is a failure for a bounded range and a success for an
            // open one: a range of 0 to 100 over a 50-byte file gives false.
            if (got == 0)
                return end < 0;
            if (!sink(buffer.constData(), qsizetype(got)))
                return false;
            left -= got;
        }
        return true;
    };
}

} // namespace qm::engine
