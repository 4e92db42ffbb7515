#pragma once
// Writes Outlook messages for the tests, from scratch: .msg files (compound
// files through libgsf's writer, laid out as Outlook lays them out: a property
// stream per storage, a stream per variable-size value, recipient and
// attachment storages, attached messages as storages inside attachments, the
// named-property map), TNEF streams with the same content, and compressed
// RTF. No file of another program goes into a test.

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace qm::test::outlook {

struct Prop {
    quint16 id;
    quint16 type;
    QByteArray value; // fixed-size values little-endian; strings without their terminator
};

Prop Unicode(quint16 id, const QString& text);
Prop String8(quint16 id, const QByteArray& bytes);
Prop Binary(quint16 id, const QByteArray& bytes);
Prop Long(quint16 id, qint32 value);
Prop Boolean(quint16 id, bool value);
Prop Time(quint16 id, const QDateTime& when);
Prop Double(quint16 id, double value);

struct NamedProp {
    quint16 id;        // 0x8000 and above
    QByteArray guid;   // 16 bytes as stored
    std::optional<quint32> number;
    QString name;
};

struct Message {
    std::vector<Prop> props;
    std::vector<std::vector<Prop>> recipients;
    struct Attachment {
        std::vector<Prop> props;
        std::optional<QByteArray> data;      // PidTagAttachDataBinary
        std::shared_ptr<Message> embedded;   // an attached message (method 5)
    };
    std::vector<Attachment> attachments;
    std::vector<NamedProp> named;            // the file's named-property map (top level only)
};

// A recipient row (type 1 To, 2 Cc, 3 Bcc).
std::vector<Prop> Recipient(const QString& name, const QString& smtp, int type = 1);
// An attachment by value with its name, MIME type and, for an inline picture, Content-ID.
Message::Attachment FileAttachment(const QString& name, const QByteArray& mimeType, const QByteArray& data,
                                   const QString& contentId = {});

// The .msg file of the message, with sectors of `sectorSize` bytes (512 or 4096).
QByteArray WriteMsg(const Message& message, int sectorSize = 512);

// A compound file of other streams (a document of another kind).
QByteArray WriteCompoundFile(const QList<QPair<QString, QByteArray>>& streams);

// A TNEF stream of the message: its properties (attMsgProps), recipients
// (attRecipTable) and attachments (attAttachRendData, attAttachTitle,
// attAttachData, attAttachment).
QByteArray WriteTnef(const Message& message);

// RTF in the compressed format, stored as literals only (valid, not smaller).
QByteArray CompressedRtf(const QByteArray& rtf);

// A MIME message with a text/plain body and the TNEF stream as winmail.dat.
QByteArray MimeWithTnef(const QByteArray& tnef, const QByteArray& textBody);

// The recurrence pattern of an appointment (PidLidAppointmentRecur): the
// frequency and pattern type as the format numbers them, the week-day mask or
// day of the month, the end, the deleted and modified occurrences' days.
struct RecurrenceBlob {
    quint16 frequency = 0x200B; // daily 0x200A, weekly 0x200B, monthly 0x200C, yearly 0x200D
    quint16 patternType = 1;    // day 0, week 1, month 2, month-nth 3, month-end 4
    quint32 period = 1;         // minutes for daily, else weeks or months
    quint32 weekdays = 0;       // bit 0 Sunday
    quint32 day = 0;            // day of the month, or N of month-nth (5 the last)
    quint32 endType = 0x2023;   // after a date 0x2021, after a count 0x2022, never 0x2023
    quint32 occurrences = 0;
    QList<QDate> deleted;
    QList<QDate> modified;
    QDate start;
    QDate end;
};
QByteArray WriteRecurrenceBlob(const RecurrenceBlob& blob);

// A change of a time zone's rule: month, week of the month (5 the last),
// weekday (0 Sunday) and hour.
struct ZoneChange {
    int month = 0;
    int week = 0;
    int weekday = 0;
    int hour = 0;
};
// A TZDEFINITION with one rule, and the TZSTRUCT of the same rule; biases in minutes (UTC = local + bias).
QByteArray ZoneDefinitionBlob(const QString& keyName, int bias, int daylightBias, const ZoneChange& toStandard,
                              const ZoneChange& toDaylight);
QByteArray ZoneStructBlob(int bias, int daylightBias, const ZoneChange& toStandard, const ZoneChange& toDaylight);

// Small pictures: a PNG of the given colour.
QByteArray PngPicture(int width, int height, const QColor& color);

} // namespace qm::test::outlook
