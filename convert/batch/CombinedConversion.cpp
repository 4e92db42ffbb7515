/*
 * Builds one combined PDF, split into numbered volumes past set limits, from either a mailbox's
 * messages or a list of message files. Members walks the inputs one message at a time.
 * ConvertCombinedEntry turns each message into a temporary copy through the shared conversion
 * path, opens it, and adds its pages and a contents line to a CombinedPdf written through a
 * QSaveFile. With dedupe, a message already shown earlier in the run or in this document gets only
 * a contents line pointing to where it first appeared. A failed message becomes a contents line,
 * while a failure of the document itself ends it as one failure at step 196.
 */
#include "CombinedConversion.h"

#include "CollectingMessageBoxes.h"
#include "convert/common/EntryConversion.h"
#include "LoadFile.h"

#include "engine/input/Inputs.h"
#include "engine/input/MessageFields.h"
#include "engine/input/OpenDocument.h"
#include "engine/output/CombinedPdf.h"
#include "engine/output/SaveFile.h"
#include "support/ApplicationError.h"
#include "support/Failure.h"
#include "support/GuardedSteps.h"
#include "support/PathUtils.h"
#include "support/SafeFileName.h"
#include "support/TemporaryFolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <optional>

namespace qm {

namespace {

// One message of the document, as the walk over its inputs gives it.
struct Member {
    // What the conversion reads: a path, a name for the copy, optional bytes, a refusal that stops
    // the conversion, and the input kind.
    EntrySource source;
    // The folders a mailbox message sits in, empty for listed files; it is joined with '/' for the
    // load file's row.
    QStringList folder;
    QByteArray original; // the message as given (its bytes), for its checksum
    QString refusal;
};

// The messages of the entry, one at a time: a mailbox's, or the files'.
class Members {
public:
    // A list of member files needs no input kind; otherwise the entry's kind must name one, or the
    // constructor raises and the whole document fails.
    explicit Members(const BatchEntry& entry) : entry_(entry)
    {
        if (!entry.members.isEmpty())
            return;
        kind_ = engine::InputKindNamed(entry.kind);
        if (!kind_)
            raise(Failure{err::PathFileAccess, QStringLiteral("no kind of input %1").arg(entry.kind)});
    }

    // How many there are (read without parsing a message).
    int count() const
    {
        // Listed files are counted from the list; a mailbox is opened a second time just for
        // counting and walked to its end, apart from the walk next() does.
        if (!kind_)
            return int(entry_.members.size());
        int n = 0;
        engine::InputMessage m;
        for (const auto source = kind_->open(entry_.input, false); source->next(m);)
            ++n;
        return n;
    }

    bool next(Member& member)
    {
        // Resetting here keeps bytes, a refusal or folders from the previous message from carrying
        // over.
        member = Member();
        if (!kind_) {
            if (next_ >= entry_.members.size())
                return false;
            const QString path = entry_.members[next_++];
            // A listed file gets its kind and any refusal from detection; its bytes are read only
            // for the checksum, so an unreadable file just leaves the original empty.
            const engine::Detection detected = engine::DetectInput(path);
            member.source = EntrySource{path, {}, {}, detected.refusal, detected.kind};
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                member.original = file.readAll();
            return true;
        }
        // The mailbox is opened on the first call and kept open for the rest of the walk.
        if (!messages_)
            messages_ = kind_->open(entry_.input, false);
        engine::InputMessage m;
        if (!messages_->next(m))
            return false;
        // Places count from 1, so for inbox.mbox the first copy is named "inbox-combined-1".
        ++position_;
        member.folder = m.folder;
        // A message with a file of its own and no mbox offset is converted from that path; any
        // other message uses the mailbox path, with its bytes supplied below.
        member.source = EntrySource{m.begin < 0 && !m.path.isEmpty() ? m.path : entry_.input,
                                    StripExtension(GetFileName(entry_.input)) + QStringLiteral("-combined-%1").arg(position_),
                                    {},
                                    m.refusal,
                                    nullptr};
        // Bytes are read only for a message not already refused; a read failure becomes that
        // message's refusal instead of ending the document.
        if (m.refusal.isEmpty()) {
            try {
                member.original = engine::ReadInputMessage(entry_.input, m);
                member.source.bytes = member.original;
            } catch (const Failure& failure) {
                member.source.refusal = failure.description;
            }
        }
        return true;
    }

private:
    // Held by reference, so the entry must outlive the walk.
    const BatchEntry& entry_;
    const engine::InputKind* kind_ = nullptr;
    std::unique_ptr<engine::MessageSource> messages_;
    qsizetype next_ = 0;
    int position_ = 0;
};

QString sha256(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// "2024-01-05 · Ann Example · Quarterly figures".
QString titleOf(const engine::MessageFields& f)
{
    // A From with a name before '<' keeps that name, trimmed and without quotes; a bare address,
    // or one beginning with '<', is kept whole.
    QString sender = f.from;
    // The name of "Ann Example <ann@example.org>", else the address.
    if (const qsizetype angle = sender.indexOf(u'<'); angle > 0)
        sender = sender.left(angle).trimmed().remove(u'"');
    QStringList parts;
    // An invalid date is left out, so the title then has only the sender and subject parts.
    if (f.date.isValid())
        parts << f.date.toString(QStringLiteral("yyyy-MM-dd"));
    parts << (sender.isEmpty() ? QStringLiteral("(no sender)") : sender);
    parts << (f.subject.isEmpty() ? QStringLiteral("(no subject)") : f.subject);
    return parts.join(QStringLiteral(" \u00B7 "));
}

// The text of a document below its header block (its first four lines and the
// empty line after them).
QString bodyText(const engine::EngineDocument& document)
{
    const QString text = document.text->toPlainText();
    const QStringList lines = text.split(u'\n');
    // Only a text of more than five lines whose first line starts with "From:" and whose fourth
    // starts with "Date:" loses its first five; any other text is kept whole, header lines
    // included.
    if (lines.size() > 5 && lines[0].startsWith(QLatin1String("From:")) && lines[3].startsWith(QLatin1String("Date:")))
        return lines.mid(5).join(u'\n');
    return text;
}

// What a duplicate is known by: its Message-ID and body, or without a
// Message-ID its header fields and body.
QString dedupeKey(const engine::MessageFields& f, const QString& body)
{
    // The body is trimmed so that surrounding whitespace does not keep two otherwise identical
    // messages apart; hashing gives every key a fixed length.
    const QString bodyHash = sha256(body.trimmed().toUtf8());
    if (!f.messageId.isEmpty())
        return QStringLiteral("id:") + sha256(f.messageId.toUtf8()) + u':' + bodyHash;
    // Without a Message-ID, two messages match only when sender, recipients, copies, date, subject
    // and body all agree.
    const QString fields = QStringList{f.from, f.to, f.cc, IsoDate(f.date), f.subject}.join(u'\n');
    return QStringLiteral("header:") + sha256(fields.toUtf8()) + u':' + bodyHash;
}

// A page as the load file names it: its stamp, or its number in the document.
QString pageName(const engine::CombinedPlace& place, const QString& stampPrefix, bool first)
{
    // Stamps are padded to six digits, so prefix "ABC" with stamp 42 gives "ABC000042"; without a
    // prefix, the plain page number is used.
    if (!stampPrefix.isEmpty())
        return stampPrefix + QStringLiteral("%1").arg(first ? place.firstStamp : place.lastStamp, 6, 10, QLatin1Char('0'));
    return QString::number(first ? place.firstPage : place.lastPage);
}

} // namespace

QString VolumePath(const QString& output, int volume)
{
    // The first volume keeps the given path; later ones insert their number, so out/run.pdf as
    // volume 2 becomes out/run (2).pdf.
    if (volume <= 1)
        return output;
    const QFileInfo info(output);
    return info.dir().filePath(info.completeBaseName() + QStringLiteral(" (%1).").arg(volume) + info.suffix());
}

EntryOutcome ConvertCombinedEntry(const BatchEntry& entry, const std::function<void()>& alive, const VolumeLimits& limits)
{
    QElapsedTimer clock;
    clock.start();
    EntryOutcome outcome;
    CollectingMessageBoxes boxes;
    GuardedSteps run(boxes, QString::fromUtf16(location::PushButton2_Click));
    const bool stamps = !entry.stampPrefix.isEmpty();
    // This is a local copy: adding to it lets later messages of this same document be recognised
    // as duplicates, while entry.shown itself stays unchanged.
    QJsonObject shown = entry.shown; // key -> where it is shown, of the whole run so far
    try {
        Members members(entry);
        // The count drops by one as each message is taken, so each new volume is told how many
        // messages are still to come.
        int remaining = members.count();
        const std::optional<engine::PageSetup> page = engine::PageSetupNamed(entry.page);
        engine::OpenOptions open;
        // A page name that PageSetupNamed does not resolve falls back to the locale's paper, and
        // an attachment mode AttachmentModeNamed does not resolve falls back to a list.
        open.page = page.value_or(engine::PageSetupForLocale(QLocale()));
        open.attachments = engine::AttachmentModeNamed(entry.attachments).value_or(engine::AttachmentMode::List);
        const automation::ClassRegistry registry;
        const EntryServices services{registry, TemporaryFolder(), {}, true, 0, entry.page, entry.attachments, false};

        int volume = 1;
        int placed = 0; // messages given pages so far
        // Stamps start where the run says the previous document ended, and each volume carries on
        // from the one before it.
        qint64 stamp = entry.stampStart;
        std::unique_ptr<QSaveFile> file;
        std::unique_ptr<engine::CombinedPdf> pdf;
        engine::DocumentInfo info;
        info.title = QFileInfo(entry.output).completeBaseName();
        // Writing goes through QSaveFile, so nothing replaces the path until commit, and a file
        // that cannot be opened ends the whole document.
        const auto startVolume = [&] {
            file = std::make_unique<QSaveFile>(VolumePath(entry.output, volume));
            if (!file->open(QIODevice::WriteOnly))
                raise(Failure{err::PathFileAccess, QStringLiteral("%1 cannot be written (%2)").arg(file->fileName(), file->errorString())});
            engine::CombinedOptions options;
            options.page = open.page;
            options.title = info.title + (volume > 1 ? QStringLiteral(" (%1)").arg(volume) : QString());
            options.stampPrefix = entry.stampPrefix;
            options.firstStamp = stamp;
            options.expectedEntries = remaining;
            options.archival = entry.format == u"pdfa";
            options.embedAttachments = entry.attachments == u"embed";
            pdf = std::make_unique<engine::CombinedPdf>(*file, options);
        };
        const auto endVolume = [&] {
            pdf->finish(info);
            // The next stamp is read after finish, so the following volume, or the next document
            // through outcome.nextStamp, numbers on from this volume's last stamp.
            stamp = pdf->nextStamp();
            pdf.reset();
            if (!file->commit())
                raise(Failure{err::PathFileAccess, QStringLiteral("%1 cannot be written (%2)").arg(file->fileName(), file->errorString())});
            file.reset();
        };
        startVolume();
        Member member;
        while (members.next(member)) {
            // Limits are checked only before adding the next message, and only once a volume has
            // already gone past one, so a volume can exceed its limit by up to one message's pages
            // or bytes.
            if (pdf->pages() > limits.pages || pdf->size() > limits.bytes) {
                endVolume();
                ++volume;
                startVolume();
            }
            --remaining;
            // The row and the shown map name the volume this message lands in.
            const QString document = VolumePath(entry.output, volume);
            // Failures are counted first, so a new failure after the copy step can be tied to this
            // message.
            const qsizetype failuresBefore = boxes.failures.size();
            std::optional<LoadFileRow> row;
            // The fields and the opened document both come from the prepared temporary copy, while
            // the checksum and the attached original come from the message as given.
            WithPreparedCopy(run, member.source, document, services, [&](GuardedSteps& steps, const QString& temporaryPath) {
                steps.step(194, [&] {
                    QFile copy(temporaryPath);
                    const engine::MessageFields fields =
                        engine::ReadMessageFields(copy.open(QIODevice::ReadOnly) ? copy.readAll() : QByteArray());
                    const engine::EngineDocument opened = engine::OpenDocument(temporaryPath, open);
                    LoadFileRow r;
                    r.document = document;
                    r.folder = member.folder.join(u'/');
                    r.fields = fields;
                    r.sha256 = sha256(member.original);
                    engine::CombinedEntry line;
                    line.title = titleOf(fields);
                    line.folder = member.folder;
                    line.original = member.original;
                    // Unique and in order among the document's files.
                    const bool outlook = member.source.kind && member.source.kind->writeMime;
                    // The attached original is named by its order among the placed messages,
                    // duplicates included, followed by the subject made file-safe, for example
                    // "00003 Quarterly figures.eml", or .msg for an Outlook message.
                    line.originalName = QStringLiteral("%1 %2.%3")
                                            .arg(++placed, 5, 10, QLatin1Char('0'))
                                            .arg(SafeFileName(fields.subject.isEmpty() ? QStringLiteral("no-subject") : fields.subject, 60),
                                                 outlook ? QStringLiteral("msg") : QStringLiteral("eml"));
                    line.originalType = outlook ? QStringLiteral("application/vnd.ms-outlook") : QStringLiteral("message/rfc822");
                    if (entry.dedupe) {
                        r.key = dedupeKey(fields, bodyText(opened));
                        // A key already shown gets only a contents line and a row pointing at its
                        // first place; it takes no pages and is not added to the shown map again.
                        if (shown.contains(r.key)) {
                            r.duplicates = r.key;
                            const QString where = shown.value(r.key).toString();
                            r.first = r.last = where;
                            pdf->addLine(line, QStringLiteral("duplicate of %1").arg(where));
                            row = r;
                            return;
                        }
                    }
                    const engine::CombinedPlace place = pdf->add(opened, line);
                    r.first = pageName(place, entry.stampPrefix, true);
                    r.last = pageName(place, entry.stampPrefix, false);
                    // The first place wins here too: the first stamp when stamping, otherwise
                    // something like "run (2).pdf, page 17".
                    if (entry.dedupe)
                        shown.insert(r.key, stamps ? r.first : QStringLiteral("%1, page %2").arg(QFileInfo(document).fileName(), r.first));
                    row = r;
                });
            });
            // A message that failed still gets a contents line, titled by its file name, carrying
            // the first line of its reason cut to 60 characters.
            if (boxes.failures.size() > failuresBefore) {
                // Its line of contents says why it has no pages; the report names it.
                const QString why = boxes.failures.back().failure.description.section(u'\n', 0, 0);
                engine::CombinedEntry line;
                line.title = QStringLiteral("%1 (not converted)").arg(QFileInfo(member.source.path).fileName());
                line.folder = member.folder;
                pdf->addLine(line, why.left(60));
            }
            // Rows reach the outcome only when the load file is wanted; duplicates get rows as
            // well.
            if (row && entry.loadFile)
                outcome.rows.append(RowToJson(*row));
            // alive runs after every message, converted or not, so progress keeps coming during a
            // long document.
            if (alive)
                alive();
        }
        // The last volume is always finished and committed, even when no message was given to it.
        endVolume();
        outcome.nextStamp = stamp;
    } catch (const Failure& failure) {
        // Any Failure raised by the walk, by opening a volume or by a commit ends the document as
        // one failure at step 196; a QSaveFile that was never committed discards what it wrote.
        boxes.failures << FailureReport{QString::fromUtf16(location::PushButton2_Click), 196, failure, QString()};
    }
    outcome.failures = boxes.failures;
    outcome.milliseconds = clock.elapsed();
    return outcome;
}

} // namespace qm
