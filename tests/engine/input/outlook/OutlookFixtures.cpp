/*
 * Builds byte-exact Outlook test inputs in memory. A Message made of Prop values is written either
 * as a compound file through libgsf (WriteMsg) or as a TNEF attribute stream (WriteTnef). Further
 * helpers produce compressed RTF, a MIME wrapper, PNG pictures, recurrence blobs and time-zone
 * blobs. The Prop factories encode each value as little-endian bytes, and the writers only lay
 * those bytes out. In the compound-file path, writeMessage writes a storage's property stream,
 * then one sub-storage per recipient and attachment, recursing for embedded messages; the
 * named-property map is written last, at the top level only.
 */
#include "OutlookFixtures.h"

#include "engine/input/outlook/CompressedRtf.h"
#include "engine/input/outlook/Properties.h"

#include <QBuffer>
#include <QImage>
#include <QtEndian>

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-output.h>
#include <gsf/gsf-utils.h>

namespace qm::test::outlook {

namespace pt = engine::outlook::pt;
namespace pid = engine::outlook::pid;

namespace {

// Appends v as four little-endian bytes; every multi-byte field in these fixtures is written
// little-endian through put32 or put16.
void put32(QByteArray& out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

void put16(QByteArray& out, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

// Eight zero-padded upper-case hex digits, e.g. 0x3701000D gives "3701000D", as the stream and
// storage names below require.
QString hex8(quint32 value) { return QStringLiteral("%1").arg(value, 8, 16, QLatin1Char('0')).toUpper(); }

// These types keep their value outside the fixed eight-byte slot: in a stream of its own in a
// compound file, or as a counted block in TNEF.
bool isVariable(quint16 type)
{
    return type == pt::String8 || type == pt::Unicode || type == pt::Binary || type == pt::Object;
}

// The id fills the high 16 bits and the type the low 16, so id 0x3701 with type 0x000D yields
// "__substg1.0_3701000D".
QString valueName(quint16 id, quint16 type)
{
    return QStringLiteral("__substg1.0_") + hex8((quint32(id) << 16) | type);
}

// FALSE makes a plain stream rather than a storage; it is closed and released at once, so the
// caller never holds a handle to it.
void writeStream(GsfOutfile* storage, const QString& name, const QByteArray& bytes)
{
    GsfOutput* stream = gsf_outfile_new_child(storage, name.toUtf8().constData(), FALSE);
    gsf_output_write(stream, size_t(bytes.size()), reinterpret_cast<const guint8*>(bytes.constData()));
    gsf_output_close(stream);
    g_object_unref(stream);
}

// TRUE makes a nested storage; the caller must write its children and then pass it to
// closeStorage, as every writer below does.
GsfOutfile* newStorage(GsfOutfile* parent, const QString& name)
{
    return GSF_OUTFILE(gsf_outfile_new_child(parent, name.toUtf8().constData(), TRUE));
}

void closeStorage(GsfOutfile* storage)
{
    gsf_output_close(GSF_OUTPUT(storage));
    g_object_unref(storage);
}

// A storage's values: the property stream after `header`, a stream per variable-size value.
void writeProps(GsfOutfile* storage, const QByteArray& header, const std::vector<Prop>& props, bool objectFollows = false)
{
    // Each entry is 16 bytes: the tag, flags, then either a size and a reserved word for variable
    // types or the eight value bytes inline.
    QByteArray stream = header;
    for (const Prop& p : props) {
        put32(stream, (quint32(p.id) << 16) | p.type);
        put32(stream, 0x6); // readable, writable
        if (isVariable(p.type)) {
            // The recorded size counts a terminator that the value stream does not hold: "Hi" as
            // Unicode stores 4 bytes but records 6; as String8 it stores 2 and records 3.
            const qint64 size = p.type == pt::Unicode ? p.value.size() + 2 : p.type == pt::String8 ? p.value.size() + 1 : p.value.size();
            // Object entries record 0xFFFFFFFF and get no value stream here; the object's content
            // is a sub-storage that the caller writes.
            put32(stream, p.type == pt::Object ? 0xFFFFFFFF : quint32(size));
            put32(stream, 0);
            if (p.type != pt::Object)
                writeStream(storage, valueName(p.id, p.type), p.value);
        } else {
            // Fixed values are cut or zero-padded to exactly eight bytes, so a Long's four bytes
            // are followed by four zeros.
            QByteArray value = p.value.left(8);
            value.append(QByteArray(8 - value.size(), '\0'));
            stream += value;
        }
    }
    // For an embedded message, an Object entry for AttachDataBinary is appended after the given
    // props, so that the property stream lists the nested message storage.
    if (objectFollows) {
        put32(stream, (quint32(pid::AttachDataBinary) << 16) | pt::Object);
        put32(stream, 0x6);
        put32(stream, 0xFFFFFFFF);
        put32(stream, 0);
    }
    writeStream(storage, QStringLiteral("__properties_version1.0"), stream);
}

void writeMessage(GsfOutfile* storage, const Message& m, bool top);

void writeRecipientsAndAttachments(GsfOutfile* storage, const Message& m)
{
    // Each recipient gets a storage named with its index in hex, an eight-byte zero header and a
    // row id equal to that index.
    for (size_t i = 0; i < m.recipients.size(); ++i) {
        GsfOutfile* r = newStorage(storage, QStringLiteral("__recip_version1.0_#") + hex8(quint32(i)));
        std::vector<Prop> props = m.recipients[i];
        props.push_back(Long(0x3000, qint32(i))); // PidTagRowid
        writeProps(r, QByteArray(8, '\0'), props);
        closeStorage(r);
    }
    for (size_t i = 0; i < m.attachments.size(); ++i) {
        const Message::Attachment& a = m.attachments[i];
        GsfOutfile* s = newStorage(storage, QStringLiteral("__attach_version1.0_#") + hex8(quint32(i)));
        std::vector<Prop> props = a.props;
        // The attachment number equals the index. An embedded message adds AttachMethod 5 and is
        // written below as a non-top message, so it gets the short header and no name map.
        props.push_back(Long(0x0E21, qint32(i))); // PidTagAttachNumber
        if (a.embedded)
            props.push_back(Long(pid::AttachMethod, 5));
        if (a.data)
            props.push_back(Binary(pid::AttachDataBinary, *a.data));
        writeProps(s, QByteArray(8, '\0'), props, bool(a.embedded));
        if (a.embedded) {
            GsfOutfile* inner = newStorage(s, QStringLiteral("__substg1.0_3701000D"));
            writeMessage(inner, *a.embedded, false);
            closeStorage(inner);
        }
        closeStorage(s);
    }
}

// GUIDs are deduplicated by scanning the table in 16-byte steps; a new GUID is appended and takes
// the next index, so every GUID appears once.
void writeNames(GsfOutfile* root, const std::vector<NamedProp>& named)
{
    GsfOutfile* map = newStorage(root, QStringLiteral("__nameid_version1.0"));
    QByteArray guids, entries, strings;
    for (const NamedProp& n : named) {
        int guidIndex = -1;
        for (int i = 0; i < guids.size() / 16; ++i)
            if (guids.mid(i * 16, 16) == n.guid)
                guidIndex = i;
        if (guidIndex < 0) {
            guidIndex = int(guids.size() / 16);
            guids += n.guid;
        }
        // Bit 0 of the second entry word is 0 for a numeric name and 1 for a string name; for a
        // string name, the first word is the name's offset in the strings stream.
        const quint32 kind = n.number ? 0 : 1;
        if (n.number) {
            put32(entries, *n.number);
        } else {
            put32(entries, quint32(strings.size()));
            // String names are stored as raw UTF-16 after a four-byte length and padded to a
            // four-byte boundary: "A" adds 4 + 2 bytes, then 2 zero bytes.
            const QByteArray name(reinterpret_cast<const char*>(n.name.utf16()), n.name.size() * 2);
            put32(strings, quint32(name.size()));
            strings += name;
            while (strings.size() % 4)
                strings += '\0';
        }
        // This packs n.id minus 0x8000 into the high half, the GUID index plus 3 shifted left by
        // one, and the kind. For example, id 0x8001 with the first GUID and a string name gives (1
        // << 16) | (3 << 1) | 1 = 0x00010007.
        put32(entries, (quint32(n.id - 0x8000) << 16) | (quint32(guidIndex + 3) << 1) | kind);
    }
    // All three streams are written, even when empty, before the map storage is closed.
    writeStream(map, QStringLiteral("__substg1.0_00020102"), guids);
    writeStream(map, QStringLiteral("__substg1.0_00030102"), entries);
    writeStream(map, QStringLiteral("__substg1.0_00040102"), strings);
    closeStorage(map);
}

void writeMessage(GsfOutfile* storage, const Message& m, bool top)
{
    // The header is eight zero bytes and then the recipient and attachment counts, each written
    // twice. Only the top level adds eight more zeros, so two recipients and one attachment give
    // 32 bytes at the top but 24 for an embedded message.
    QByteArray header(8, '\0');
    put32(header, quint32(m.recipients.size()));
    put32(header, quint32(m.attachments.size()));
    put32(header, quint32(m.recipients.size()));
    put32(header, quint32(m.attachments.size()));
    if (top)
        header += QByteArray(8, '\0');
    writeProps(storage, header, m.props);
    writeRecipientsAndAttachments(storage, m);
    // Only the outermost message carries the named-property map, which collects m.named from the
    // top Message alone.
    if (top)
        writeNames(storage, m.named);
}

// ---- TNEF ------------------------------------------------------------------

void pad(QByteArray& out)
{
    // Appends zero bytes until the size is a multiple of four; every TNEF value block below ends
    // this way.
    while (out.size() % 4)
        out += '\0';
}

// Encodes one property as the tag, then either the fixed value or a count of 1, a byte length and
// the data, padded to four bytes. An Object's length counts its 16-byte fixed prefix plus
// objectData.
QByteArray tnefValue(const Prop& p, const QByteArray& objectData = {})
{
    QByteArray out;
    put32(out, (quint32(p.id) << 16) | p.type);
    if (p.type == pt::Object) {
        put32(out, 1);
        static const QByteArray iidMessage = QByteArray::fromHex("0703020000000000c000000000000046");
        put32(out, quint32(16 + objectData.size()));
        out += iidMessage + objectData;
        pad(out);
    } else if (isVariable(p.type)) {
        QByteArray value = p.value;
        // Unlike the compound file, the terminator here is stored and counted in the length: "Hi"
        // as Unicode gives a length of 6, which is then padded to 8.
        if (p.type == pt::Unicode)
            value += QByteArray(2, '\0');
        else if (p.type == pt::String8)
            value += '\0';
        put32(out, 1);
        put32(out, quint32(value.size()));
        out += value;
        pad(out);
    } else {
        // The width comes from FixedSize; the value is cut or zero-filled to that width, then
        // padded, so widths not divisible by four gain zero bytes.
        const int size = engine::outlook::FixedSize(p.type);
        QByteArray value = p.value.left(size);
        value.append(QByteArray(size - value.size(), '\0'));
        out += value;
        pad(out);
    }
    return out;
}

// The leading count covers both the plain props and the pre-encoded extra entries, which follow
// them unchanged.
QByteArray propertyList(const std::vector<Prop>& props, const std::vector<QByteArray>& extra = {})
{
    QByteArray out;
    put32(out, quint32(props.size() + extra.size()));
    for (const Prop& p : props)
        out += tnefValue(p);
    for (const QByteArray& e : extra)
        out += e;
    return out;
}

// Writes a level byte, the attribute id, the data length, the data and a 16-bit checksum that sums
// the data bytes modulo 65536; data 0xFF 0x02 gives 0x0101.
void attribute(QByteArray& out, quint8 level, quint32 id, const QByteArray& data)
{
    out += char(level);
    put32(out, id);
    put32(out, quint32(data.size()));
    out += data;
    quint16 sum = 0;
    for (char c : data)
        sum = quint16(sum + quint8(c));
    put16(out, sum);
}

} // namespace

Prop Unicode(quint16 id, const QString& text)
{
    // This holds the raw UTF-16 code units without a terminator; each writer adds or counts the
    // terminator itself.
    return {id, pt::Unicode, QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2)};
}
Prop String8(quint16 id, const QByteArray& bytes) { return {id, pt::String8, bytes}; }
Prop Binary(quint16 id, const QByteArray& bytes) { return {id, pt::Binary, bytes}; }
// Four little-endian bytes; the writers pad this to eight in a compound file but not in TNEF.
Prop Long(quint16 id, qint32 value)
{
    QByteArray b(4, '\0');
    qToLittleEndian(value, b.data());
    return {id, pt::Long, b};
}
Prop Boolean(quint16 id, bool value)
{
    QByteArray b(4, '\0');
    // Four bytes with only the first one set, to 1 for true and 0 for false.
    b[0] = value ? 1 : 0;
    return {id, pt::Boolean, b};
}
Prop Time(quint16 id, const QDateTime& when)
{
    // Adds a fixed millisecond offset to the Unix time, then multiplies by 10000 to get
    // 100-nanosecond ticks, which are stored as eight little-endian bytes.
    const quint64 ticks = quint64(when.toMSecsSinceEpoch() + 11644473600000LL) * 10000ULL;
    QByteArray b(8, '\0');
    qToLittleEndian(ticks, b.data());
    return {id, pt::SystemTime, b};
}

// Five props; the same smtp string fills both EmailAddress and SmtpAddress, and type is passed
// straight to RecipientType.
std::vector<Prop> Recipient(const QString& name, const QString& smtp, int type)
{
    return {Unicode(pid::DisplayName, name), Unicode(pid::AddressType, QStringLiteral("SMTP")),
            Unicode(pid::EmailAddress, smtp), Unicode(pid::SmtpAddress, smtp), Long(pid::RecipientType, type)};
}

Message::Attachment FileAttachment(const QString& name, const QByteArray& mimeType, const QByteArray& data,
                                   const QString& contentId)
{
    // AttachMethod 1 with the long name, its first 12 characters as the short name, and the MIME
    // type. A content id is added only when it is non-empty.
    Message::Attachment a;
    a.props = {Long(pid::AttachMethod, 1), Unicode(pid::AttachLongFilename, name),
               Unicode(pid::AttachFilename, name.left(12)), Unicode(pid::AttachMimeTag, QString::fromLatin1(mimeType))};
    if (!contentId.isEmpty())
        a.props.push_back(Unicode(pid::AttachContentId, contentId));
    a.data = data;
    return a;
}

// The root must be closed before the sink is read, because closing writes out the complete
// compound file; sectorSize goes straight to libgsf.
QByteArray WriteMsg(const Message& message, int sectorSize)
{
    gsf_init();
    GsfOutput* sink = gsf_output_memory_new();
    GsfOutfile* root = gsf_outfile_msole_new_full(sink, guint(sectorSize), 64);
    writeMessage(root, message, true);
    gsf_output_close(GSF_OUTPUT(root));
    g_object_unref(root);
    const QByteArray bytes(reinterpret_cast<const char*>(gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(sink))),
                           qsizetype(gsf_output_size(sink)));
    g_object_unref(sink); // closed with the compound file
    return bytes;
}

// Writes the given streams flat at the root, in list order, with libgsf's default layout;
// duplicate names are passed on to libgsf as they are.
QByteArray WriteCompoundFile(const QList<QPair<QString, QByteArray>>& streams)
{
    gsf_init();
    GsfOutput* sink = gsf_output_memory_new();
    GsfOutfile* root = gsf_outfile_msole_new(sink);
    for (const auto& [name, bytes] : streams)
        writeStream(root, name, bytes);
    gsf_output_close(GSF_OUTPUT(root));
    g_object_unref(root);
    const QByteArray bytes(reinterpret_cast<const char*>(gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(sink))),
                           qsizetype(gsf_output_size(sink)));
    g_object_unref(sink);
    return bytes;
}

// Writes a fixed signature and key, then attributes: level 1 for message-wide data and level 2 for
// each attachment. The message props always come first, ahead of any recipients.
QByteArray WriteTnef(const Message& message)
{
    QByteArray out;
    put32(out, 0x223E9F78);
    put16(out, 0x0001);
    QByteArray version;
    put32(version, 0x00010000);
    attribute(out, 1, 0x00089006, version);
    QByteArray codepage;
    put32(codepage, 1252);
    put32(codepage, 0);
    attribute(out, 1, 0x00069007, codepage);
    // The nine bytes include the trailing NUL of "IPM.Note".
    attribute(out, 1, 0x00078008, QByteArray("IPM.Note", 9));
    attribute(out, 1, 0x00069003, propertyList(message.props));
    // The recipient table is written only when there are recipients: a row count, then one
    // property list per recipient.
    if (!message.recipients.empty()) {
        QByteArray table;
        put32(table, quint32(message.recipients.size()));
        for (const std::vector<Prop>& r : message.recipients)
            table += propertyList(r);
        attribute(out, 1, 0x00069004, table);
    }
    for (const Message::Attachment& a : message.attachments) {
        // Each attachment opens with a 14-byte zero attribute, then an optional data attribute,
        // and ends with its property list.
        attribute(out, 2, 0x00069002, QByteArray(14, '\0'));
        std::vector<QByteArray> extra;
        std::vector<Prop> props = a.props;
        if (a.embedded) {
            props.push_back(Long(pid::AttachMethod, 5));
            // The embedded message is encoded recursively as a complete TNEF stream and placed in
            // an Object value after the attachment's own props.
            extra.push_back(tnefValue({pid::AttachDataBinary, pt::Object, {}}, WriteTnef(*a.embedded)));
        }
        if (a.data)
            attribute(out, 2, 0x0006800F, *a.data);
        attribute(out, 2, 0x00069005, propertyList(props, extra));
    }
    return out;
}

// Emits only literal runs: each control byte is followed by up to eight literal bytes. The last
// run sets bit n to mark a reference whose offset is the write position and whose length nibble is
// 0. A 10-byte rtf gives control 0 with 8 bytes, then control 4 with 2 bytes, then the reference;
// an empty rtf gives only control 1 and the reference.
QByteArray CompressedRtf(const QByteArray& rtf)
{
    QByteArray data;
    qsizetype at = 0;
    const int position = int((engine::outlook::RtfDictionaryStart().size() + rtf.size()) % 4096);
    for (;;) {
        const qsizetype n = std::min<qsizetype>(8, rtf.size() - at);
        // Literals are 0 bits; the end mark is a reference to the write position.
        data += char(n < 8 ? (1 << n) : 0);
        data += rtf.mid(at, n);
        at += n;
        if (n < 8) {
            data += char((position >> 4) & 0xFF);
            data += char((position & 0xF) << 4);
            break;
        }
    }
    QByteArray out;
    // The compressed size counts the data plus the 12 header bytes that follow it; next come the
    // raw size, a fixed magic word and a CRC over the data alone.
    put32(out, quint32(data.size() + 12));
    put32(out, quint32(rtf.size()));
    put32(out, 0x75465A4C);
    put32(out, engine::outlook::RtfCrc(data.constData(), data.size()));
    return out + data;
}

// Builds a multipart/mixed message with boundary b1. A text part is added unless textBody is null,
// so an empty but non-null body still adds an empty part. The TNEF bytes follow as base64 in lines
// of 76 characters.
QByteArray MimeWithTnef(const QByteArray& tnef, const QByteArray& textBody)
{
    QByteArray mime = "From: Sender <sender@example.org>\r\nTo: Reader <reader@example.org>\r\n"
                      "Subject: Outlook rich text\r\nDate: Tue, 14 Nov 2023 10:00:00 +0100\r\n"
                      "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n";
    if (!textBody.isNull())
        mime += "--b1\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + textBody + "\r\n";
    mime += "--b1\r\nContent-Type: application/ms-tnef; name=\"winmail.dat\"\r\n"
            "Content-Disposition: attachment; filename=\"winmail.dat\"\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    const QByteArray encoded = tnef.toBase64();
    for (qsizetype i = 0; i < encoded.size(); i += 76)
        mime += encoded.mid(i, 76) + "\r\n";
    mime += "--b1--\r\n";
    return mime;
}

// Encodes a solid-colour RGB32 image of the given size as PNG in memory.
QByteArray PngPicture(int width, int height, const QColor& color)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// Eight little-endian bytes of the IEEE double.
Prop Double(quint16 id, double value)
{
    char b[8];
    qToLittleEndian(value, b);
    return {id, pt::Double, QByteArray(b, 8)};
}

// The minutes lambda counts whole days from 1601-01-01 in minutes, so 1601-01-02 gives 1440. The
// number of pattern-specific words depends on patternType: 1 writes the weekdays, 2 and 4 the day,
// 3 both, and any other value writes none. The appended tail fixes the times of day at 540 and 600
// minutes.
QByteArray WriteRecurrenceBlob(const RecurrenceBlob& r)
{
    const auto minutes = [](const QDate& day) { return quint32(QDate(1601, 1, 1).daysTo(day) * 24 * 60); };
    QByteArray out;
    put16(out, 0x3004);
    put16(out, 0x3004);
    put16(out, r.frequency);
    put16(out, r.patternType);
    put16(out, 0); // Gregorian
    put32(out, 0); // first date-time
    put32(out, r.period);
    put32(out, 0); // sliding
    if (r.patternType == 1)
        put32(out, r.weekdays);
    else if (r.patternType == 2 || r.patternType == 4)
        put32(out, r.day);
    else if (r.patternType == 3) {
        put32(out, r.weekdays);
        put32(out, r.day);
    }
    put32(out, r.endType);
    put32(out, r.occurrences);
    put32(out, 1); // the week begins on Monday
    put32(out, quint32(r.deleted.size()));
    for (const QDate& d : r.deleted)
        put32(out, minutes(d));
    put32(out, quint32(r.modified.size()));
    for (const QDate& d : r.modified)
        put32(out, minutes(d));
    put32(out, minutes(r.start));
    // An invalid end date writes this fixed constant instead of a computed minute count.
    put32(out, r.end.isValid() ? minutes(r.end) : 0x5AE980DF);
    // What an appointment's pattern adds: versions, the times of day, no exceptions.
    put32(out, 0x3006);
    put32(out, 0x3009);
    put32(out, 9 * 60);
    put32(out, 10 * 60);
    put16(out, 0);
    put32(out, 0);
    put32(out, 0);
    return out;
}

namespace {

// Writes sixteen bytes: a zero, then month, weekday, week and hour, then three zeros.
void putSystemTime(QByteArray& out, const ZoneChange& c)
{
    for (int v : {0, c.month, c.weekday, c.week, c.hour, 0, 0, 0})
        put16(out, quint16(v));
}

} // namespace

// Three 32-bit words (bias, zero, daylightBias), then for each transition a zero 16-bit word and
// its sixteen bytes, for 48 bytes in all. Negative biases are stored in two's complement through
// the cast.
QByteArray ZoneStructBlob(int bias, int daylightBias, const ZoneChange& toStandard, const ZoneChange& toDaylight)
{
    QByteArray out;
    put32(out, quint32(bias));
    put32(out, 0);
    put32(out, quint32(daylightBias));
    put16(out, 0);
    putSystemTime(out, toStandard);
    put16(out, 0);
    putSystemTime(out, toDaylight);
    return out;
}

// The key name is written as UTF-16 without a terminator. Its size field is 6 plus twice the
// length, so "UTC" gives 12. A single rule follows, which reuses the first 12 bytes of
// ZoneStructBlob and then writes both transitions without the 16-bit fillers.
QByteArray ZoneDefinitionBlob(const QString& keyName, int bias, int daylightBias, const ZoneChange& toStandard,
                              const ZoneChange& toDaylight)
{
    QByteArray out;
    out += char(2);
    out += char(1);
    put16(out, quint16(6 + keyName.size() * 2)); // reserved, name length, name, rule count
    put16(out, 2);
    put16(out, quint16(keyName.size()));
    out += QByteArray(reinterpret_cast<const char*>(keyName.utf16()), keyName.size() * 2);
    put16(out, 1);
    out += char(2);
    out += char(1);
    put16(out, 0x003E);
    put16(out, 0x0002); // the rule in effect
    put16(out, 2007);
    out += QByteArray(14, '\0');
    out += ZoneStructBlob(bias, daylightBias, toStandard, toDaylight).mid(0, 12);
    putSystemTime(out, toStandard);
    putSystemTime(out, toDaylight);
    return out;
}

} // namespace qm::test::outlook
