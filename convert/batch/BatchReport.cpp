/*
 * Turns each finished batch entry into a console line, a status-line update and, when a report
 * file is given, one compact JSON line written and flushed at once. converted() also passes each
 * outcome's load-file rows to the writer and remembers, for each dedupe key, where the message was
 * first shown, so that nextStamp() and shown() can seed the next combined document. The counts of
 * converted, failed and skipped entries feed both the status line and the closing summary, which
 * is timed from construction.
 */
#include "BatchReport.h"

#include "LoadFile.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace qm {

namespace {

// How a failure names its input: the file, or the mailbox and the message's place.
QString nameOf(const BatchEntry& entry)
{
    // An archive's item is named by its folder and place, a mailbox's message by its place alone,
    // and a plain file by its path; for example, input box.mbox at position 3 gives "box.mbox
    // (message 3)".
    if (entry.archiveItem != 0 || !entry.archiveFolder.isEmpty())
        return QStringLiteral("%1 (%2, item %3)").arg(entry.input, entry.archiveFolder).arg(entry.position);
    return entry.position > 0 ? QStringLiteral("%1 (message %2)").arg(entry.input).arg(entry.position) : entry.input;
}

} // namespace

BatchReporter::BatchReporter(QTextStream& out, QTextStream& err, QFile* report, const ConsoleSetting& console,
                             std::function<qint64()> total)
    : console_(out, err, console, std::move(total)), report_(report)
{
    // The summary's seconds count from here, so they cover everything from the reporter's
    // construction to summary().
    clock_.start();
}

void BatchReporter::record(const BatchEntry& entry, const QString& status, const QStringList& failures, qint64 ms,
                           const QString& reason)
{
    // With no report file, only the console and the counters change.
    if (!report_)
        return;
    QJsonObject o{{QStringLiteral("input"), entry.input},
                  {QStringLiteral("output"), entry.output},
                  {QStringLiteral("status"), status},
                  {QStringLiteral("failures"), QJsonArray::fromStringList(failures)},
                  {QStringLiteral("milliseconds"), ms}};
    if (!reason.isEmpty())
        o.insert(QStringLiteral("reason"), reason);
    if (entry.archiveItem != 0 || !entry.archiveFolder.isEmpty()) { // an archive's item
        o.insert(QStringLiteral("folder"), entry.archiveFolder);
        o.insert(QStringLiteral("item"), qint64(entry.archiveItem));
    }
    // Position is 0 for a plain file, so these two keys appear only for a message taken from a
    // mailbox or archive.
    if (entry.position > 0) { // a mailbox's message
        o.insert(QStringLiteral("position"), entry.position);
        o.insert(QStringLiteral("message_id"), entry.messageId);
    }
    report_->write(QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n');
    report_->flush(); // a crash leaves whole lines behind
}

void BatchReporter::converted(const BatchEntry& entry, const EntryOutcome& outcome)
{
    // Only a positive stamp replaces the one kept, so an entry that reports 0 leaves the numbering
    // where the last combined document put it.
    if (outcome.nextStamp > 0)
        nextStamp_ = outcome.nextStamp;
    // A row that is itself a duplicate, or whose key is already known, leaves shown_ as it is, so
    // the first place a message appears wins; with a stamp prefix that place is the stamp,
    // otherwise something like "run.pdf, page 4".
    for (const QJsonValue& value : outcome.rows) {
        const LoadFileRow row = RowFromJson(value.toObject());
        if (loadFile_)
            loadFile_->write(row);
        // Where a message is shown, for the duplicates of it in later documents.
        if (!row.key.isEmpty() && row.duplicates.isEmpty() && !shown_.contains(row.key))
            shown_.insert(row.key, entry.stampPrefix.isEmpty()
                                       ? QStringLiteral("%1, page %2").arg(QFileInfo(row.document).fileName(), row.first)
                                       : row.first);
    }
    // Any failure makes the whole entry count as failed: the console gets every reason joined by
    // "; ", and the report lists them one by one.
    const QStringList reasons = outcome.reasons();
    if (reasons.isEmpty()) {
        ++converted_;
        console_.result(entry.output);
        record(entry, QStringLiteral("converted"), {}, outcome.milliseconds);
    } else {
        ++failed_;
        console_.failure(nameOf(entry) + QStringLiteral(": ") + reasons.join(QStringLiteral("; ")));
        record(entry, QStringLiteral("failed"), reasons, outcome.milliseconds);
    }
    console_.progress(converted_ + failed_ + skipped_);
}

void BatchReporter::notConverted(const BatchEntry& entry)
{
    // A skipped entry is counted and recorded with its reason but prints nothing; any other entry
    // here failed before starting, and its reason becomes its only failure.
    if (entry.decision == BatchEntry::Decision::Skip) {
        ++skipped_;
        record(entry, QStringLiteral("skipped"), {}, 0, entry.reason);
    } else {
        ++failed_;
        console_.failure(nameOf(entry) + QStringLiteral(": ") + entry.reason);
        record(entry, QStringLiteral("failed"), {entry.reason}, 0);
    }
    console_.progress(converted_ + failed_ + skipped_);
}

void BatchReporter::summary()
{
    // Elapsed milliseconds are shown as seconds with one decimal; for example, 12345 ms gives
    // "12.3 s".
    console_.summary(QStringLiteral("quillmere-convert: %1 converted, %2 failed, %3 skipped in %4 s")
                         .arg(converted_)
                         .arg(failed_)
                         .arg(skipped_)
                         .arg(clock_.elapsed() / 1000.0, 0, 'f', 1));
}

} // namespace qm
