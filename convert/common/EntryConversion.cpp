/*
 * Turns one entry, either a file or a mailbox message held as bytes, into an output document
 * through a temporary .mht copy. WithPreparedCopy runs under the entry's own GuardedSteps: it
 * names and takes the copy, refuses when the output is the input, fills the copy, prepares it,
 * then hands it to a callback. ConvertEntry is such a callback: it sets the message options
 * (attachments, where the original lies) and runs the engine steps create, open, save and quit in
 * that order. Both return the temporary path.
 */
#include "EntryConversion.h"

#include "ConvertLog.h"
#include "MessagePreparation.h"
#include "TemporaryCopy.h"
#include "WordService.h"

#include "support/FileUtils.h"
#include "support/GuardedSteps.h"
#include "support/PathUtils.h"

#include <QDir>
#include <QFileInfo>

namespace qm {

// The folder sits beside the output and uses completeBaseName, so "/out/a.b.pdf" gives
// "/out/a.b-attachments".
QString AttachmentFolderFor(const QString& outputPath)
{
    const QFileInfo result(outputPath);
    return result.dir().filePath(result.completeBaseName() + QStringLiteral("-attachments"));
}

// The entry's file name, with its extension stripped by StripExtension, plus ".mht", inside the
// temporary folder.
QString TemporaryPathFor(const QString& entryPath, const QString& temporaryFolder)
{
    return temporaryFolder + kSeparator + StripExtension(GetFileName(entryPath)) +
           QStringLiteral(".mht");
}

QString ConvertEntry(GuardedSteps& run, const EntrySource& source, const QString& outputPath,
                     const EntryServices& services)
{
    return WithPreparedCopy(run, source, outputPath, services, [&](GuardedSteps& entry, const QString& temporaryPath) {
        // The engine opens the prepared copy; a result that holds the message as
        // given is told where that is: the input file, or a second copy of a
        // mailbox's message.
        automation::MessageOptions message;
        TemporaryCopy original;
        // Removes the second copy on every exit, including a failure raised by a later step, but
        // only when its name was taken.
        struct RemoveOriginal {
            TemporaryCopy& copy;
            ~RemoveOriginal()
            {
                if (copy.taken())
                    copy.Remove();
            }
        } removeOriginal{original};
        // An attachment mode name that is not known falls back to List; an empty one keeps the
        // MessageOptions default.
        if (!services.attachments.isEmpty())
            message.attachments = engine::AttachmentModeNamed(services.attachments).value_or(engine::AttachmentMode::List);
        if (message.attachments == engine::AttachmentMode::Extract)
            message.attachmentFolder = AttachmentFolderFor(outputPath);
        if (services.keepsOriginal) {
            message.original = source.path;
            // A message given as bytes has no file of its own, so its bytes are written to a
            // ".original" copy named after the prepared copy and shown as ".eml".
            if (source.bytes) {
                const QString name = QFileInfo(temporaryPath).completeBaseName();
                message.originalName = name + QStringLiteral(".eml");
                entry.step(142, [&] {
                    original.Take(services.temporaryFolder + kSeparator + name + QStringLiteral(".original"), source.path);
                    original.CopyFromBytes(*source.bytes);
                });
                message.original = original.path();
            }
        }

        WordEntry word;
        // The steps run in this order on the same WordEntry; each is guarded under its own number.
        entry.step(192, [&] { CreateWordInstance(services.registry, word); });
        entry.step(194, [&] { OpenInWord(word, temporaryPath, services.paper, message); });
        entry.step(196, [&] { SaveAsInWord(word, outputPath, services.fileFormat); });
        entry.step(198, [&] { QuitWord(word); });
    });
}

QString WithPreparedCopy(GuardedSteps& run, const EntrySource& source, const QString& outputPath,
                         const EntryServices& services,
                         const std::function<void(GuardedSteps& entry, const QString& temporaryPath)>& use)
{
    const QString& entryPath = source.path;
    // The entry's own guard, so that skipping the rest of this entry leaves the
    // run going on with the next one.
    GuardedSteps entry(run.boxes(), run.locationText());
    entry.setAbandoned(run.abandoned());
    const auto yield = [&] {
        if (services.yield)
            services.yield();
    };

    QString temporaryPath;
    entry.step(128, [&] {
        // A source name, when given, names the copy; otherwise the name is derived from the
        // entry's path.
        temporaryPath = source.name.isEmpty()
                            ? TemporaryPathFor(entryPath, services.temporaryFolder)
                            : services.temporaryFolder + kSeparator + source.name + QStringLiteral(".mht");
    });

    TemporaryCopy copy;
    // quillmere-convert removes its copy however the entry ends.
    struct RemoveAtEnd {
        TemporaryCopy& copy;
        bool wanted;
        ~RemoveAtEnd()
        {
            if (wanted)
                copy.Remove();
        }
    } removeAtEnd{copy, services.removeCopy};
    yield();
    entry.step(138, [&] {
        // Taking the name reports nothing, as deleting an old copy never did: a
        // name that cannot be taken fails the copy (142), which gives the reason.
        try {
            copy.Take(temporaryPath, entryPath);
        } catch (const Failure& failure) {
            qCDebug(lcConvert) << "The temporary copy" << temporaryPath << "cannot be taken:" << failure.description;
        }
    });
    // From here on, the path is the one the copy actually holds.
    temporaryPath = copy.path();

    yield();
    // step() is false when its body raised, so the entry ends here without writing anything over
    // the input.
    const bool outputIsInput = !entry.step(140, [&] {
        if (SameFile(outputPath, entryPath))
            raise(Failure{err::PathFileAccess,
                          QStringLiteral("The result would replace the input file: %1").arg(outputPath)});
    });
    if (outputIsInput)
        return temporaryPath;
    // A source refusal fails the copy with its reason; otherwise bytes, then the kind's MIME
    // writer, then a plain file copy are tried in that order.
    if (!entry.step(142, [&] {
            if (!source.refusal.isEmpty())
                raise(Failure{err::PathFileAccess, QStringLiteral("%1: %2").arg(source.refusal, entryPath)});
            if (source.bytes)
                copy.CopyFromBytes(*source.bytes);
            else if (source.kind && source.kind->writeMime)
                copy.CopyWith([&](int fd) { source.kind->writeMime(entryPath, fd); });
            else
                copy.CopyFrom(entryPath);
        }))
        return temporaryPath;

    // The copy is prepared before any use, so the callback always opens the prepared text.
    PrepareMessage(temporaryPath, entry);
    use(entry, temporaryPath);
    return temporaryPath;
}

} // namespace qm
