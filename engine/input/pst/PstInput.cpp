/*
 * Turns an Outlook archive into a MessageSource that steps a PstWalk over a PstFile. It gives one
 * InputMessage per item or damaged place, and reports each folder it enters through callbacks.
 * With summaries, each item's first record set is read for its subject and Message-ID. Whole items
 * become MIME through ReadPstMessage and WriteMessageMime, either one item of an archive kept open
 * between calls or every item of an archive in memory.
 */
#include "PstInput.h"

#include "PstFile.h"
#include "PstMessage.h"
#include "PstWalk.h"

#include "engine/input/outlook/OutlookMime.h"
#include "engine/input/outlook/Properties.h"
#include "support/Failure.h"

#include <QFileInfo>

namespace qm::engine {

namespace {

// An archive's subject may begin with the two characters that say how long
// its prefix ("RE: ") is.
QString withoutPrefixMark(QString subject)
{
    // Only a subject that starts with U+0001 loses its first two characters; shorter subjects, and
    // those without the mark, are kept as they are.
    if (subject.size() >= 2 && subject.at(0) == QChar(1))
        subject.remove(0, 2);
    return subject;
}

class PstSource : public MessageSource {
public:
    // file_ is declared before walk_, so the archive is open before the walk is built over it.
    PstSource(const QString& path, bool summaries) : file_(path), walk_(file_), summaries_(summaries) {}

    void startAfter(const pst::PstPlace& place) { walk_.startAfter(place); }

    std::function<void(const QString&)> beforeRead;
    std::function<void(const QString&, const QStringList&)> entered;

    bool next(InputMessage& message) override
    {
        pst::PstStep step;
        for (;;) {
            // The upcoming place is reported before the walk reads it, so a crash inside that read
            // names the step being read.
            if (beforeRead)
                beforeRead(walk_.upcoming().toText());
            if (!walk_.next(step))
                return false;
            if (step.kind != pst::PstStep::Kind::Folder)
                break;
            if (entered) {
                pst::PstPlace inside = step.place;
                inside.folder << step.place.index;
                // The folder's own index is appended to its place to name its inside, and only the
                // text before the first '/' is passed on.
                entered(inside.toText().section(u'/', 0, 0), step.folder);
            }
        }
        message = InputMessage();
        message.position = step.position;
        message.folder = step.folder;
        message.item = step.identifier;
        message.place = step.place.toText();
        // A damaged place comes back as a message that carries only its position, folder,
        // identifier, place and refusal, so the caller sees it.
        if (step.kind == pst::PstStep::Kind::Damage) {
            message.refusal = step.damage;
            return true;
        }
        if (summaries_) {
            if (beforeRead)
                beforeRead(message.place);
            try {
                const outlook::PropertyBag p = pst::ReadPstProperties(file_, step.item);
                message.subject = withoutPrefixMark(p.string(outlook::pid::Subject));
                message.messageId = p.string(outlook::pid::InternetMessageId).trimmed();
            } catch (const Failure& failure) {
                message.refusal = failure.description;
            }
        }
        return true;
    }

private:
    pst::PstFile file_;
    pst::PstWalk walk_;
    bool summaries_;
};

// The archive a process read last stays open: a worker converts one item
// after another of the same archive, and opening it reads its indexes.
pst::PstFile& openArchive(const QString& path)
{
    static std::unique_ptr<pst::PstFile> open;
    static QString openPath;
    static QDateTime openModified;
    const QDateTime modified = QFileInfo(path).lastModified();
    // The archive is reopened when another path is asked for or the file's modification time has
    // changed. The old archive is freed before the new one opens, and a failed open leaves none,
    // so the next call tries again.
    if (!open || openPath != path || openModified != modified) {
        open.reset();
        open = std::make_unique<pst::PstFile>(path);
        openPath = path;
        openModified = modified;
    }
    return *open;
}

} // namespace

bool ClaimsPst(const QString&, const QByteArray& head) { return pst::LooksLikePst(head); }

std::unique_ptr<MessageSource> OpenPst(const QString& path, bool summaries)
{
    return std::make_unique<PstSource>(path, summaries);
}

std::unique_ptr<MessageSource> OpenPstAfter(const QString& path, const QString& place, bool summaries)
{
    const std::optional<pst::PstPlace> after = pst::PstPlace::fromText(place);
    // A place that does not parse raises before the archive is opened.
    if (!after)
        raise(Failure{err::InvalidCall, QStringLiteral("no place of an archive: %1").arg(place)});
    auto source = std::make_unique<PstSource>(path, summaries);
    source->startAfter(*after);
    return source;
}

std::unique_ptr<MessageSource> OpenPstWatched(const QString& path, const QString& after, bool summaries,
                                              std::function<void(const QString& place)> beforeRead,
                                              std::function<void(const QString& folder, const QStringList& names)> entered)
{
    auto source = std::make_unique<PstSource>(path, summaries);
    if (!after.isEmpty()) {
        const std::optional<pst::PstPlace> place = pst::PstPlace::fromText(after);
        if (!place)
            raise(Failure{err::InvalidCall, QStringLiteral("no place of an archive: %1").arg(after)});
        source->startAfter(*place);
    }
    source->beforeRead = std::move(beforeRead);
    source->entered = std::move(entered);
    return source;
}

int ReadEveryPstItem(const QByteArray& archive, const std::function<void(const QByteArray& mime)>& item)
{
    const pst::PstFile file(archive);
    pst::PstWalk walk(file);
    pst::PstStep step;
    int read = 0;
    while (walk.next(step)) {
        if (step.kind != pst::PstStep::Kind::Item)
            continue;
        try {
            (void)pst::ReadPstProperties(file, step.item);
            const outlook::OutlookMessage message = pst::ReadPstMessage(file, step.item);
            outlook::ByteSink sink;
            outlook::WriteMessageMime(message, sink);
            item(sink.bytes);
            ++read;
        } catch (const Failure&) {
        }
    }
    return read;
}

qint64 CountPstItems(const QString& path)
{
    const pst::PstFile file(path);
    pst::PstWalk walk(file);
    // skipItems counts the current folder's items without reading them: first the top folder's
    // items, then each folder's items as the walk reaches that folder.
    qint64 count = walk.skipItems();
    pst::PstStep step;
    while (walk.next(step))
        if (step.kind == pst::PstStep::Kind::Folder)
            count += walk.skipItems();
    return count;
}

QByteArray ReadPstItemAsMime(const QString& path, quint32 item)
{
    const pst::PstFile& file = openArchive(path);
    const outlook::OutlookMessage message = pst::ReadPstMessage(file, file.item(item));
    outlook::ByteSink sink;
    outlook::WriteMessageMime(message, sink);
    return std::move(sink.bytes);
}

} // namespace qm::engine
