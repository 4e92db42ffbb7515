#pragma once
// What a row of a load file says of a message: who it is from and to, when,
// its subject and Message-ID, and the names of its attachments, decoded from
// its header and parts (attached messages not counted).

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace qm::engine {

struct MessageFields {
    QString from;
    QString to;
    QString cc;
    QString subject;
    QString messageId;   // without angle brackets
    QDateTime date;      // with the message's own offset; invalid when it has none
    QStringList attachments;
};

MessageFields ReadMessageFields(const QByteArray& message);

} // namespace qm::engine
