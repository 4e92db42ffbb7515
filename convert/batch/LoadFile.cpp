/*
 * Turns a LoadFileRow into JSON and back, and into CSV cells. RowToJson and RowFromJson give a row
 * the JSON form that EntryOutcome's rows take. LoadFileWriter writes the header row once, then one
 * CRLF-ended line per row, each cell passed through CsvCell. The writer numbers rows from 1 and
 * remembers the row of each key's first original, so a later duplicate's last column can name that
 * row number instead of the key.
 */
#include "LoadFile.h"

#include <QJsonArray>

namespace qm {

namespace {

// The header's names, in the order write fills its cells; key and duplicates are no columns, and
// duplicate_of gets the row number write works out.
const char* const Columns[] = {"document", "first", "last",       "folder",      "from",   "to",          "cc",
                               "date",     "subject", "message_id", "attachments", "sha256", "duplicate_of"};

} // namespace

QJsonObject RowToJson(const LoadFileRow& row)
{
    // Unlike the CSV, the JSON keeps key and duplicates as they are, since the row number a
    // duplicate points to is worked out only in LoadFileWriter::write.
    return {{QStringLiteral("document"), row.document},
            {QStringLiteral("first"), row.first},
            {QStringLiteral("last"), row.last},
            {QStringLiteral("folder"), row.folder},
            {QStringLiteral("from"), row.fields.from},
            {QStringLiteral("to"), row.fields.to},
            {QStringLiteral("cc"), row.fields.cc},
            {QStringLiteral("date"), IsoDate(row.fields.date)},
            {QStringLiteral("subject"), row.fields.subject},
            {QStringLiteral("message_id"), row.fields.messageId},
            {QStringLiteral("attachments"), QJsonArray::fromStringList(row.fields.attachments)},
            {QStringLiteral("sha256"), row.sha256},
            {QStringLiteral("key"), row.key},
            {QStringLiteral("duplicates"), row.duplicates}};
}

LoadFileRow RowFromJson(const QJsonObject& o)
{
    LoadFileRow row;
    row.document = o.value(QStringLiteral("document")).toString();
    row.first = o.value(QStringLiteral("first")).toString();
    row.last = o.value(QStringLiteral("last")).toString();
    row.folder = o.value(QStringLiteral("folder")).toString();
    row.fields.from = o.value(QStringLiteral("from")).toString();
    row.fields.to = o.value(QStringLiteral("to")).toString();
    row.fields.cc = o.value(QStringLiteral("cc")).toString();
    // A missing or empty date gives an invalid QDateTime, which IsoDate turns back into an empty
    // cell.
    row.fields.date = QDateTime::fromString(o.value(QStringLiteral("date")).toString(), Qt::ISODate);
    row.fields.subject = o.value(QStringLiteral("subject")).toString();
    row.fields.messageId = o.value(QStringLiteral("message_id")).toString();
    for (const QJsonValue& name : o.value(QStringLiteral("attachments")).toArray())
        row.fields.attachments << name.toString();
    row.sha256 = o.value(QStringLiteral("sha256")).toString();
    row.key = o.value(QStringLiteral("key")).toString();
    row.duplicates = o.value(QStringLiteral("duplicates")).toString();
    return row;
}

QByteArray CsvCell(const QString& given)
{
    QString text = given;
    // Only the first character matters: "-5" becomes "'-5", while "a-b" stays as it is. The
    // apostrophe goes in before the quoting test, so it ends up inside any quotes.
    if (!text.isEmpty() && (text.front() == u'=' || text.front() == u'+' || text.front() == u'-' || text.front() == u'@' ||
                            text.front() == u'\t' || text.front() == u'\r'))
        text.prepend(u'\'');
    // Quotes are doubled and the cell wrapped only when it holds a comma, quote or line break:
    // a,"b" becomes "a,""b""".
    const bool quoted = text.contains(u',') || text.contains(u'"') || text.contains(u'\n') || text.contains(u'\r');
    QByteArray out = text.toUtf8();
    if (!quoted)
        return out;
    out.replace("\"", "\"\"");
    return '"' + out + '"';
}

QString IsoDate(const QDateTime& date)
{
    if (!date.isValid())
        return {};
    // The date keeps its own offset rather than going to UTC: an offset of 5400 seconds gives 90
    // minutes, so "+01:30"; -3600 gives "-01:00"; zero gives "+00:00".
    const int offset = date.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return date.toOffsetFromUtc(offset).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + (offset < 0 ? u'-' : u'+') +
           QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

LoadFileWriter::LoadFileWriter(QIODevice& device) : device_(device)
{
    QByteArray header;
    for (const char* column : Columns)
        header += (header.isEmpty() ? "" : ",") + QByteArray(column);
    device_.write(header + "\r\n");
}

void LoadFileWriter::write(const LoadFileRow& row)
{
    ++rows_;
    // Only an original (no duplicates key) with a key registers, and only the first row with that
    // key, so every later duplicate points back to the earliest.
    if (!row.key.isEmpty() && row.duplicates.isEmpty() && !rowOfKey_.contains(row.key))
        rowOfKey_.insert(row.key, rows_);
    // A duplicate whose key no earlier row registered gets 0 from value() and so an empty cell,
    // not a wrong row number.
    const int duplicateOf = row.duplicates.isEmpty() ? 0 : rowOfKey_.value(row.duplicates);
    const QStringList cells{row.document,
                            row.first,
                            row.last,
                            row.folder,
                            row.fields.from,
                            row.fields.to,
                            row.fields.cc,
                            IsoDate(row.fields.date),
                            row.fields.subject,
                            row.fields.messageId,
                            row.fields.attachments.join(QStringLiteral("; ")),
                            row.sha256,
                            duplicateOf > 0 ? QString::number(duplicateOf) : QString()};
    QList<QByteArray> line;
    for (const QString& cell : cells)
        line << CsvCell(cell);
    device_.write(line.join(',') + "\r\n");
}

} // namespace qm
