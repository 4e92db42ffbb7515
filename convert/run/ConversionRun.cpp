#include "ConversionRun.h"

#include "convert/common/ArchiveProcess.h"
#include "convert/common/EntryConversion.h"
#include "convert/common/MessageTimeLimit.h"
#include "convert/common/OutputNaming.h"
#include "convert/common/WordService.h"

#include "engine/input/Inputs.h"

#include "filelist/FileList.h"
#include "support/ApplicationError.h"
#include "support/FileUtils.h"
#include "support/GuardedSteps.h"
#include "support/MessageBoxes.h"
#include "support/PathUtils.h"
#include "support/TemporaryFolder.h"
#include "support/WindowPointer.h"

#include <QDir>
#include <QFileInfo>

#include <optional>

namespace qm {

void ChooseOutputPath(GuardedSteps& run, const QString& entryPath,
                      const OutputDestination& destination, QString& outputPath, bool mailbox)
{
    const QString rtf = QStringLiteral("rtf");
    if (run.test(130, [&] { return destination.Option1Selected(); })) {
        run.step(132, [&] {
            outputPath = mailbox ? MailboxOutputFolder(entryPath, destination.FolderText())
                                 : ResultPath(entryPath, destination.FolderText(), rtf);
        });
        return;
    }
    if (run.test(134, [&] { return destination.Option2Selected(); })) {
        run.step(136, [&] {
            outputPath = mailbox ? MailboxOutputFolder(entryPath, QString()) : ResultPath(entryPath, QString(), rtf);
        });
    }
}

namespace {

// A result that an earlier entry of this run writes is not written again
// (step 140): the earlier one stays, and the report names it.
bool claimResult(GuardedSteps& op, ResultClaims& claims, const QString& output, const QString& entryPath)
{
    return output.isEmpty() || op.step(140, [&] {
        if (const QString why = claims.claim(output, entryPath); !why.isEmpty())
            raise(Failure{err::PathFileAccess, QStringLiteral("The result %1").arg(why)});
    });
}

// A mailbox on the list gives one document per message, in its folder of
// documents, as quillmere-convert does; a message that cannot be read gets its
// report and the others go on. Returns false when the window was closed.
bool convertMailbox(GuardedSteps& op, const QString& mailbox, const engine::InputKind& kind, const QString& folder,
                    const EntryServices& services, const std::function<bool()>& goOn, ConversionRunContext& c)
{
    if (!op.step(140, [&] {
            if (!QDir().mkpath(folder))
                raise(Failure{err::PathFileAccess, QStringLiteral("The folder for the documents of the mailbox "
                                                                  "cannot be made: %1").arg(folder)});
        }))
        return true;
    // An Outlook archive is read in processes of its own; the bar names it and
    // counts its items.
    const bool archive = kind.id == u"pst";
    std::unique_ptr<engine::MessageSource> messages;
    if (!op.step(142, [&] {
            messages = OpenMailbox(kind, mailbox, true, c.archiveReaderProgram, DefaultMessageTimeoutSeconds);
        }))
        return true;
    const qint64 items = archive ? CountArchiveItems(c.archiveReaderProgram, mailbox, DefaultMessageTimeoutSeconds) : -1;
    std::optional<ArchiveItemReader> itemReader;
    if (archive && !c.archiveReaderProgram.isEmpty())
        itemReader.emplace(c.archiveReaderProgram, DefaultMessageTimeoutSeconds);
    const QString base = StripExtension(GetFileName(mailbox));
    engine::InputMessage message;
    qint64 done = 0;
    while (messages->next(message)) {
        if (!goOn())
            return false;
        const bool archiveItem = message.item != 0 || !message.folder.isEmpty();
        if (archive) {
            ++done;
            op.step(124, [&] {
                c.progress.setText(QString::fromUtf16(kProcessingPrefix) + GetFileName(mailbox) +
                                   (items > 0 ? QStringLiteral(" (item %1 of %2)").arg(std::min(done, items)).arg(items)
                                              : QStringLiteral(" (item %1)").arg(done)));
            });
        }
        const QString number = archiveItem ? QStringLiteral("item%1").arg(message.item)
                                           : QStringLiteral("%1").arg(message.position, 5, 10, QLatin1Char('0'));
        EntrySource source{mailbox, base + u'-' + number, {}, message.refusal};
        if (message.refusal.isEmpty()) {
            try {
                source.bytes = itemReader && message.item != 0 ? itemReader->read(mailbox, message.item)
                                                               : engine::ReadInputMessage(mailbox, message);
            } catch (const Failure& failure) {
                source.refusal = archiveItem ? QStringLiteral("Item %1 of the archive's folder \"%2\" cannot be read (%3)")
                                                   .arg(message.position)
                                                   .arg(message.folder.join(u'/'), failure.description)
                                             : QStringLiteral("Message %1 of the mailbox cannot be read (%2)")
                                                   .arg(message.position)
                                                   .arg(failure.description);
            }
        }
        if (message.begin < 0 && !message.path.isEmpty())
            source.path = message.path; // a Maildir's message: its own file is the input
        const QString rtf = QStringLiteral("rtf");
        const QString output = folder + kSeparator +
                               (archiveItem ? ArchiveDocumentPath(message.folder, message.position, message.subject, rtf)
                                            : MailboxDocumentName(message.position, message.subject, rtf));
        if (archiveItem && !op.step(140, [&] {
                const QString documents = QFileInfo(output).absolutePath();
                if (!QDir().mkpath(documents))
                    raise(Failure{err::PathFileAccess, QStringLiteral("The folder for the documents of the archive's "
                                                                      "folder cannot be made: %1").arg(documents)});
            }))
            continue;
        ConvertEntry(op, source, output, services);
    }
    return true;
}

} // namespace

void PushButton2_Click(ConversionRunContext& c)
{
    GuardedSteps op(c.boxes, QString::fromUtf16(location::PushButton2_Click));
    op.setAbandoned(c.windowClosed);
    // Every yield may have closed the window, which ends the program; the run is
    // then abandoned where it stands.
    const auto yieldAt = [&](int step) {
        op.step(step, [&] {
            if (c.yield)
                c.yield();
        });
        return !(c.windowClosed && c.windowClosed());
    };

    if (c.ConversionBusy)
        return; // 100
    c.ConversionBusy = true; // 102
    if (!yieldAt(104))
        return;

    const auto finish = [&] { c.ConversionBusy = false; }; // 214
    if (op.test(106, [&] { return c.list.Count() == 0; })) {
        op.step(212, [&] { c.boxes.inform(QString::fromUtf16(kNoFilesAdded)); });
        return finish();
    }
    const bool destinationReady = op.test(108, [&] {
        return FolderExists(c.destination.FolderText()) || c.destination.Option2Selected();
    });
    if (!destinationReady) {
        op.step(210, [&] { c.boxes.inform(QString::fromUtf16(kFolderDoesNotExist)); });
        return finish();
    }
    // Every entry is copied into the temporary folder first; without it each one
    // would fail with a file the user never heard of.
    if (!TemporaryFolderUsable(c.temporaryFolder)) {
        c.boxes.inform(QString::fromUtf16(kTemporaryFolderUnusable).arg(c.temporaryFolder));
        return finish();
    }
    if (!op.test(110, [&] { return !WordOpenCancelsRun(c.registry, c.boxes); }))
        return finish();
    if (!yieldAt(112))
        return;

    int n = 0;
    op.step(114, [&] { n = c.list.Count(); });
    QString entryPath;
    QString outputPath; // belongs to the run: kept when no destination is selected
    const EntryServices services{c.registry, c.temporaryFolder, c.yield, false, RtfFileFormat(), QString(), QString(), false};
    ResultClaims claims; // the results of this run so far
    for (int i = 1; i <= n; ++i) {
        if (!yieldAt(116))
            return;
        op.step(118, [&] { c.pointer.setMousePointer(PointerValue::Hourglass); });
        op.step(120, [&] {
            const int count = c.list.Count();
            if (count == 0)
                raise(err::DivisionByZero);
            c.progress.setPosition(double(i) / double(count) * 100.0);
        });
        // A position that no longer exists has no message to convert: it is
        // reported here and the run goes on with the next entry.
        if (!op.step(122, [&] { entryPath = c.list.Text(i); }))
            continue;
        op.step(124, [&] {
            c.progress.setText(QString::fromUtf16(kProcessingPrefix) + GetFileName(entryPath));
        });
        if (!yieldAt(126))
            return;
        const engine::Detection input = engine::DetectInput(entryPath);
        ChooseOutputPath(op, entryPath, c.destination, outputPath, input.isMailbox());
        if (!claimResult(op, claims, outputPath, entryPath))
            continue;
        if (input.isMailbox()) {
            const auto goOn = [&] { return yieldAt(126); };
            if (!convertMailbox(op, entryPath, *input.kind, outputPath, services, goOn, c))
                return;
        } else {
            ConvertEntry(op, EntrySource{entryPath, {}, {}, input.refusal, input.kind}, outputPath, services);
        }
        if (c.windowClosed && c.windowClosed())
            return;
    }
    op.step(202, [&] { c.pointer.setMousePointer(PointerValue::Default); });
    op.step(204, [&] { c.progress.setPosition(0); });
    op.step(206, [&] { c.progress.setText(QString::fromUtf16(kProgressBarIdleText)); });
    op.step(208, [&] { c.boxes.inform(QString::fromUtf16(kDone)); });
    finish();
}

} // namespace qm
