/*
 * Turns jobs and outcomes into single-line compact JSON objects, each carrying a numeric "id", and
 * parses them back. EncodeJob and DecodeJob carry a BatchEntry from the coordinator to a worker;
 * EncodeOutcome and DecodeOutcome carry the EntryOutcome back. Each decoder starts from a
 * default-constructed value and fills every field from its key, taking a default when a key is
 * missing or of the wrong type, so only a line that is not an object with a numeric id fails. An
 * outcome with alive set goes out as its id alone, a sign of work in progress.
 */
#include "WorkerProtocol.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace qm {

namespace {

// Compact JSON escapes any newline inside a string, so the appended '\n' is the only one and the
// reader can split lines on it.
QByteArray line(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n'; }

bool object(const QByteArray& text, QJsonObject& out)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    out = document.object();
    // Plain text, an array, or an object without a numeric "id" all fail here, which makes both
    // decoders return false.
    return out.value(QStringLiteral("id")).isDouble();
}

} // namespace

QByteArray EncodeJob(int id, const BatchEntry& e)
{
    // nativeInput travels as Base64 because a JSON string cannot hold arbitrary bytes; archiveItem
    // is widened to qint64 so an unsigned 32-bit value above INT_MAX keeps its value.
    return line({{QStringLiteral("id"), id},
                 {QStringLiteral("input"), e.input},
                 {QStringLiteral("output"), e.output},
                 {QStringLiteral("position"), e.position},
                 {QStringLiteral("begin"), e.mboxBegin},
                 {QStringLiteral("end"), e.mboxEnd},
                 {QStringLiteral("item"), qint64(e.archiveItem)},
                 {QStringLiteral("folder"), e.archiveFolder},
                 {QStringLiteral("native"), QString::fromLatin1(e.nativeInput.toBase64())},
                 {QStringLiteral("kind"), e.kind},
                 {QStringLiteral("format"), e.format},
                 {QStringLiteral("page"), e.page},
                 {QStringLiteral("attachments"), e.attachments},
                 {QStringLiteral("combine"), e.combine},
                 {QStringLiteral("members"), QJsonArray::fromStringList(e.members)},
                 {QStringLiteral("stamp"), e.stampPrefix},
                 {QStringLiteral("stamp_start"), e.stampStart},
                 {QStringLiteral("dedupe"), e.dedupe},
                 {QStringLiteral("shown"), e.shown},
                 {QStringLiteral("load_file"), e.loadFile}});
}

bool DecodeJob(const QByteArray& text, int& id, BatchEntry& e)
{
    QJsonObject o;
    if (!object(text, o))
        return false;
    id = o.value(QStringLiteral("id")).toInt();
    // Reset first so nothing of an earlier entry survives in a field this line leaves out.
    e = BatchEntry();
    e.input = o.value(QStringLiteral("input")).toString();
    e.output = o.value(QStringLiteral("output")).toString();
    e.position = o.value(QStringLiteral("position")).toInt();
    // Missing mbox bounds decode as -1, a missing item as 0, stamp_start as 1 and attachments as
    // "list".
    e.mboxBegin = o.value(QStringLiteral("begin")).toInteger(-1);
    e.mboxEnd = o.value(QStringLiteral("end")).toInteger(-1);
    e.archiveItem = quint32(o.value(QStringLiteral("item")).toInteger(0));
    e.archiveFolder = o.value(QStringLiteral("folder")).toString();
    e.nativeInput = QByteArray::fromBase64(o.value(QStringLiteral("native")).toString().toLatin1());
    e.kind = o.value(QStringLiteral("kind")).toString();
    e.format = o.value(QStringLiteral("format")).toString();
    e.page = o.value(QStringLiteral("page")).toString();
    e.attachments = o.value(QStringLiteral("attachments")).toString(QStringLiteral("list"));
    e.combine = o.value(QStringLiteral("combine")).toBool();
    for (const QJsonValue& member : o.value(QStringLiteral("members")).toArray())
        e.members << member.toString();
    e.stampPrefix = o.value(QStringLiteral("stamp")).toString();
    e.stampStart = o.value(QStringLiteral("stamp_start")).toInteger(1);
    e.dedupe = o.value(QStringLiteral("dedupe")).toBool();
    e.shown = o.value(QStringLiteral("shown")).toObject();
    e.loadFile = o.value(QStringLiteral("load_file")).toBool();
    return true;
}

QByteArray EncodeOutcome(int id, const EntryOutcome& outcome)
{
    QJsonArray failures;
    for (const FailureReport& f : outcome.failures)
        failures.append(QJsonObject{{QStringLiteral("number"), f.failure.number},
                                    {QStringLiteral("step"), f.step},
                                    {QStringLiteral("description"), f.failure.description},
                                    {QStringLiteral("location"), f.location},
                                    {QStringLiteral("file"), f.filePath}});
    // A sign of life carries only the id; the failures built above are dropped, and the pool's
    // readOutcomes only restarts the time limit on it.
    if (outcome.alive)
        return line({{QStringLiteral("id"), id}, {QStringLiteral("alive"), true}});
    return line({{QStringLiteral("id"), id},
                 {QStringLiteral("failures"), failures},
                 {QStringLiteral("milliseconds"), outcome.milliseconds},
                 {QStringLiteral("rows"), outcome.rows},
                 {QStringLiteral("next_stamp"), outcome.nextStamp}});
}

bool DecodeOutcome(const QByteArray& text, int& id, EntryOutcome& outcome)
{
    QJsonObject o;
    if (!object(text, o))
        return false;
    id = o.value(QStringLiteral("id")).toInt();
    outcome = EntryOutcome();
    for (const QJsonValue& value : o.value(QStringLiteral("failures")).toArray()) {
        const QJsonObject f = value.toObject();
        // Fields go in the order FailureReport takes them: location, step, the Failure's number
        // and description, then the file.
        outcome.failures << FailureReport{f.value(QStringLiteral("location")).toString(),
                                          f.value(QStringLiteral("step")).toInt(),
                                          Failure{f.value(QStringLiteral("number")).toInt(),
                                                  f.value(QStringLiteral("description")).toString()},
                                          f.value(QStringLiteral("file")).toString()};
    }
    // A missing milliseconds or next_stamp decodes as 0.
    outcome.milliseconds = o.value(QStringLiteral("milliseconds")).toInteger();
    outcome.rows = o.value(QStringLiteral("rows")).toArray();
    outcome.nextStamp = o.value(QStringLiteral("next_stamp")).toInteger();
    // False unless the line says so, so a full outcome always counts as the end of its job.
    outcome.alive = o.value(QStringLiteral("alive")).toBool();
    return true;
}

} // namespace qm
