#pragma once
// The load file of a run (--load-file): CSV as RFC 4180 has it (UTF-8, CRLF, a
// header row, fields quoted where they must be), one row per message: its
// document and where in it (first and last stamp, or page), its folder, who it
// is from and to, its date (ISO 8601 with its offset), subject, Message-ID,
// attachments, the SHA-256 of the message as given, and the row it duplicates.
// What a message says is text in every cell: a cell that a spreadsheet would
// take for a formula (=, +, -, @, a tab or a carriage return first) begins
// with an apostrophe.

#include "engine/input/MessageFields.h"

#include <QHash>
#include <QIODevice>
#include <QJsonObject>
#include <QString>

namespace qm {

struct LoadFileRow {
    QString document;   // the result's path
    QString first;      // its first stamp or page
    QString last;
    QString folder;     // the message's folder in its mailbox ("Inbox/Projects")
    engine::MessageFields fields;
    QString sha256;     // of the message as given, in hexadecimal
    QString key;        // what a duplicate is known by (--dedupe)
    QString duplicates; // the key of the message it duplicates; empty when none
};

QJsonObject RowToJson(const LoadFileRow& row);
LoadFileRow RowFromJson(const QJsonObject& object);

// One cell as CSV writes it.
QByteArray CsvCell(const QString& text);

// The ISO 8601 form of a date with its offset ("2024-01-05T10:00:00+01:00").
QString IsoDate(const QDateTime& date);

class LoadFileWriter {
public:
    explicit LoadFileWriter(QIODevice& device); // writes the header row
    // Writes the row; a duplicate's last column gives the number of the row
    // (from 1, the header not counted) it duplicates.
    void write(const LoadFileRow& row);

private:
    QIODevice& device_;
    int rows_ = 0;
    QHash<QString, int> rowOfKey_;
};

} // namespace qm
