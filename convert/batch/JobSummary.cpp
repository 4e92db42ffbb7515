/*
 * Reads the JSON-line reports of a job's shards with readLines and keys each line by itemOf, the
 * input path plus the message position when it is above 0. It tallies lines per status, the last
 * status of each item and how often each item converted. From these SummarizeReports derives the
 * failed, duplicated and, given an expected list, missing items. It prints the counts, then the
 * sorted item lists, and returns 0 only when all three lists are empty.
 */
#include "JobSummary.h"

#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

namespace qm {

namespace {

// An item of the job: a file, or a mailbox's message.
QString itemOf(const QJsonObject& o)
{
    // A line without a position reads as 0, so it names a plain file: input "a.pst" with position
    // 3 gives "a.pst (message 3)", with none just "a.pst".
    const int position = o.value(QStringLiteral("position")).toInt();
    const QString input = o.value(QStringLiteral("input")).toString();
    return position > 0 ? QStringLiteral("%1 (message %2)").arg(input).arg(position) : input;
}

// The JSON objects of a file of JSON lines; false when it cannot be read.
bool readLines(const QString& path, QList<QJsonObject>& objects, QTextStream& err)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        err << "quillmere-convert: " << path << ": cannot be read (" << file.errorString() << ")\n";
        return false;
    }
    while (!file.atEnd()) {
        // Lines are trimmed and blank ones skipped, so a trailing newline or CRLF endings add
        // nothing; the first line that is no object stops the whole read.
        const QByteArray line = file.readLine().trimmed();
        if (line.isEmpty())
            continue;
        const QJsonDocument document = QJsonDocument::fromJson(line);
        if (!document.isObject()) {
            err << "quillmere-convert: " << path << ": a line that is no JSON object: " << line.left(80) << "\n";
            return false;
        }
        objects << document.object();
    }
    return true;
}

} // namespace

int SummarizeReports(const QStringList& reports, const QString& expectedList, QTextStream& out, QTextStream& err)
{
    // A QMap, so the counts print sorted by status name; a line without a status counts under the
    // empty name.
    QMap<QString, int> byStatus;        // status -> lines
    QHash<QString, int> converted;      // item -> times converted
    QHash<QString, QString> lastStatus; // item -> its status in the last line about it
    QStringList failures;
    for (const QString& report : reports) {
        QList<QJsonObject> lines;
        if (!readLines(report, lines, err))
            return 2;
        for (const QJsonObject& o : lines) {
            const QString item = itemOf(o);
            const QString status = o.value(QStringLiteral("status")).toString();
            ++byStatus[status];
            // Reports are taken in the order given and lines in file order, so a later line about
            // an item replaces an earlier one's status.
            lastStatus.insert(item, status);
            if (status == u"converted")
                ++converted[item];
        }
    }
    // A failure that a later run (a task run again) converted is no failure of the job.
    for (auto it = lastStatus.cbegin(); it != lastStatus.cend(); ++it)
        if (it.value() == u"failed" && !converted.contains(it.key()))
            failures << it.key();
    // An item converted in two lines, in one report or across shards, counts as duplicated even
    // when both runs succeeded.
    QStringList duplicated;
    for (auto it = converted.cbegin(); it != converted.cend(); ++it)
        if (it.value() > 1)
            duplicated << it.key();
    QStringList missing;
    if (!expectedList.isEmpty()) {
        QList<QJsonObject> expected;
        if (!readLines(expectedList, expected, err))
            return 2;
        // Items are matched by the same itemOf key, so an expected line must carry the same input
        // and position as the report lines.
        for (const QJsonObject& o : expected)
            if (!lastStatus.contains(itemOf(o)))
                missing << itemOf(o);
    }
    failures.sort();
    duplicated.sort();
    missing.sort();
    for (auto it = byStatus.cbegin(); it != byStatus.cend(); ++it)
        out << it.key() << " " << it.value() << "\n";
    out << "failed items " << failures.size() << "\n";
    if (!expectedList.isEmpty())
        out << "missing " << missing.size() << "\n";
    out << "duplicated " << duplicated.size() << "\n";
    for (const QString& item : failures)
        out << "failed: " << item << "\n";
    for (const QString& item : missing)
        out << "missing: " << item << "\n";
    for (const QString& item : duplicated)
        out << "duplicated: " << item << "\n";
    return failures.isEmpty() && missing.isEmpty() && duplicated.isEmpty() ? 0 : 1;
}

} // namespace qm
