/*
 * Parses TNEF bytes into an OutlookMessage. read() walks the stream's attributes in order:
 * message-level ones fill the message's property bag, recipients and sender, and attachment-level
 * ones fill the attachment begun most recently, a new one starting at each rendering attribute.
 * Property lists inside attributes are read with a Cursor over the same range of the original
 * bytes, and an attached message stored as an object is read by a new Reader one level deeper. Any
 * length, count or depth that does not fit raises a Failure through unreadable, so a caller gets
 * either a whole message or an exception.
 */
#include "TnefReader.h"

#include "engine/document/EngineLog.h"
#include "support/Failure.h"

#include <QtEndian>

namespace qm::engine::outlook {

namespace {

// The first four bytes of a TNEF stream, read little-endian.
constexpr quint32 Signature = 0x223E9F78;
constexpr quint8 LevelMessage = 0x01;
constexpr quint8 LevelAttachment = 0x02;

// Attributes (their ids with the type in the upper half).
constexpr quint32 AttFrom = 0x00008000;
constexpr quint32 AttSubject = 0x00018004;
constexpr quint32 AttDateSent = 0x00038005;
constexpr quint32 AttDateReceived = 0x00038006;
constexpr quint32 AttMessageClass = 0x00078008;
constexpr quint32 AttBody = 0x0002800C;
constexpr quint32 AttAttachData = 0x0006800F;
constexpr quint32 AttAttachTitle = 0x00018010;
constexpr quint32 AttAttachRenderData = 0x00069002;
constexpr quint32 AttMessageProperties = 0x00069003;
constexpr quint32 AttRecipientTable = 0x00069004;
constexpr quint32 AttAttachment = 0x00069005;
constexpr quint32 AttOemCodepage = 0x00069007;

// IID_IMessage as stored: an object value that is an attached message.
const QByteArray& messageInterface()
{
    static const QByteArray iid = QByteArray::fromHex("0703020000000000c000000000000046");
    return iid;
}

// Every structural fault ends the read by raising a Failure; no partial message is returned.
[[noreturn]] void unreadable(const QString& reason)
{
    raise(Failure{err::PathFileAccess, QStringLiteral("the TNEF data %1").arg(reason)});
}

// Reads little-endian values from a range of bytes, never past its end.
class Cursor {
public:
    // The cursor holds a reference to the bytes, which must outlive it; end may lie before the
    // array's end to bound a nested list.
    Cursor(const QByteArray& bytes, qsizetype begin, qsizetype end) : bytes_(bytes), at_(begin), end_(end) {}

    qsizetype remaining() const { return end_ - at_; }
    bool atEnd() const { return at_ >= end_; }

    void need(qint64 n) const
    {
        // Both a negative count and one past the end raise a Failure, so no read or skip leaves
        // the range.
        if (n < 0 || n > remaining())
            unreadable(QStringLiteral("ends inside a value"));
    }
    quint8 u8()
    {
        need(1);
        return quint8(bytes_[at_++]);
    }
    quint16 u16()
    {
        need(2);
        const quint16 v = qFromLittleEndian<quint16>(bytes_.constData() + at_);
        at_ += 2;
        return v;
    }
    quint32 u32()
    {
        need(4);
        const quint32 v = qFromLittleEndian<quint32>(bytes_.constData() + at_);
        at_ += 4;
        return v;
    }
    QByteArray take(qint64 n)
    {
        need(n);
        const QByteArray v = bytes_.mid(at_, qsizetype(n));
        at_ += qsizetype(n);
        return v;
    }
    qsizetype position() const { return at_; }
    void skip(qint64 n)
    {
        need(n);
        at_ += qsizetype(n);
    }
    // Values are padded to whole multiples of four bytes; a stream that ends
    // right after a value may leave its padding out.
    void pad(qint64 size) { skip(std::min<qint64>((4 - size % 4) % 4, remaining())); }

private:
    const QByteArray& bytes_;
    qsizetype at_;
    qsizetype end_;
};

// A date attribute: year, month, day, hour, minute, second, day of week.
QByteArray fileTimeOfDate(const QByteArray& data)
{
    // Twelve bytes hold the six fields read; the seventh, the day of week, is not used.
    if (data.size() < 12)
        return {};
    const auto field = [&](int i) { return int(qFromLittleEndian<quint16>(data.constData() + 2 * i)); };
    const QDate date(field(0), field(1), field(2));
    const QTime time(field(3), field(4), field(5));
    if (!date.isValid() || !time.isValid())
        return {};
    // Milliseconds times 10000 give 100-nanosecond ticks, written below as eight little-endian
    // bytes.
    const qint64 ms = QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch();
    const quint64 ticks = quint64(ms + 11644473600000LL) * 10000ULL;
    QByteArray bytes(8, Qt::Uninitialized);
    qToLittleEndian<quint64>(ticks, bytes.data());
    return bytes;
}

class Reader {
public:
    Reader(const QByteArray& bytes, int depth) : bytes_(bytes), depth_(depth) {}

    OutlookMessage read()
    {
        // The depth bounds nested attached messages, each of which makes a new Reader one level
        // deeper.
        if (depth_ > MaxMessageDepth)
            unreadable(QStringLiteral("has messages attached more than %1 levels deep").arg(MaxMessageDepth));
        if (!LooksLikeTnef(bytes_))
            unreadable(QStringLiteral("does not begin with the TNEF signature"));
        // Six bytes are skipped: the four-byte signature and a two-byte key that LooksLikeTnef
        // already requires to be there.
        Cursor c(bytes_, 6, bytes_.size()); // the signature and the legacy key
        OutlookMessage message;
        OutlookAttachment* current = nullptr;
        QByteArray oemCharset;
        while (!c.atEnd()) {
            // Each attribute is a level byte, a 32-bit id, a 32-bit length, the data and a 16-bit
            // checksum.
            const quint8 level = c.u8();
            const quint32 id = c.u32();
            const quint32 length = c.u32();
            // The 2 makes room for the checksum, so both the take and the u16 below fit: an
            // attribute of length 10 needs 12 bytes left.
            if (qint64(length) + 2 > c.remaining())
                unreadable(QStringLiteral("has an attribute of %1 bytes past its end").arg(length));
            const qsizetype begin = c.position();
            const QByteArray data = c.take(length);
            const quint16 checksum = c.u16();
            // The checksum is the byte sum modulo 65536; a mismatch is only logged.
            quint16 sum = 0;
            for (char byte : data)
                sum = quint16(sum + quint8(byte));
            if (sum != checksum)
                qCDebug(lcEngine) << "A TNEF attribute's checksum does not match; its value is kept";
            if (level == LevelAttachment) {
                // An attachment begins at each rendering attribute; an attachment attribute before
                // any such one starts an attachment as well, so its value is not lost.
                if (id == AttAttachRenderData || !current) {
                    if (message.attachments.size() >= size_t(MaxAttachments))
                        unreadable(QStringLiteral("has more than %1 attachments").arg(MaxAttachments));
                    message.attachments.emplace_back();
                    current = &message.attachments.back();
                }
                attachmentAttribute(*current, id, data, begin);
            } else if (level == LevelMessage) {
                // Attributes of any other level are skipped.
                messageAttribute(message, id, data, begin, oemCharset);
            }
        }
        // Called after the loop, so it sees every property whatever the order of the attributes.
        ApplyCodepage(message, oemCharset);
        return message;
    }

private:
    const QByteArray& bytes_;
    int depth_;

    void messageAttribute(OutlookMessage& message, quint32 id, const QByteArray& data, qsizetype begin,
                          QByteArray& oemCharset)
    {
        PropertyBag& bag = message.properties;
        switch (id) {
        case AttSubject: bag.set(pid::Subject, pt::String8, data); break;
        case AttBody: bag.set(pid::Body, pt::String8, data); break;
        case AttMessageClass: bag.set(pid::MessageClass, pt::String8, data); break;
        case AttDateSent: bag.set(pid::ClientSubmitTime, pt::SystemTime, fileTimeOfDate(data)); break;
        case AttDateReceived: bag.set(pid::MessageDeliveryTime, pt::SystemTime, fileTimeOfDate(data)); break;
        case AttFrom: sender(bag, data); break;
        case AttOemCodepage:
            // The first four bytes give the code page number, mapped to a charset name.
            if (data.size() >= 4)
                oemCharset = CharsetOfCodepage(qFromLittleEndian<quint32>(data.constData()));
            break;
        case AttMessageProperties: {
            // The property list is read from the original bytes over the attribute's own range, so
            // its Cursor cannot leave that attribute.
            Cursor c(bytes_, begin, begin + data.size());
            properties(c, bag, nullptr);
            break;
        }
        case AttRecipientTable: {
            Cursor c(bytes_, begin, begin + data.size());
            // Each row needs at least its four-byte count, which bounds rows by the bytes left
            // before any row is added.
            const quint32 rows = c.u32();
            if (rows > quint32(MaxRecipients) || qint64(rows) * 4 > c.remaining())
                unreadable(QStringLiteral("claims %1 recipients").arg(rows));
            for (quint32 i = 0; i < rows; ++i) {
                message.recipients.emplace_back();
                properties(c, message.recipients.back(), nullptr);
            }
            break;
        }
        default: break;
        }
    }

    void attachmentAttribute(OutlookAttachment& a, quint32 id, const QByteArray& data, qsizetype begin)
    {
        switch (id) {
        case AttAttachData:
            a.dataSize = data.size();
            // The lambda keeps its own copy of the data and hands it out on each call.
            a.data = [data] { return data; };
            break;
        case AttAttachTitle: a.properties.set(pid::AttachFilename, pt::String8, data); break;
        case AttAttachment: {
            Cursor c(bytes_, begin, begin + data.size());
            properties(c, a.properties, &a);
            break;
        }
        default: break;
        }
    }

    // attFrom: a triple of its own, the sender's name and address.
    static void sender(PropertyBag& bag, const QByteArray& data)
    {
        // Eight header bytes: four read past, then the 16-bit lengths of the name and the address.
        if (data.size() < 8)
            return;
        const quint16 nameLength = qFromLittleEndian<quint16>(data.constData() + 4);
        const quint16 addressLength = qFromLittleEndian<quint16>(data.constData() + 6);
        if (8 + qsizetype(nameLength) + addressLength > data.size())
            return;
        bag.set(pid::SenderName, pt::String8, data.mid(8, nameLength));
        QByteArray address = data.mid(8 + nameLength, addressLength);
        // Trailing NUL bytes are cut before the address is split.
        while (address.endsWith('\0'))
            address.chop(1);
        const qsizetype colon = address.indexOf(':');
        // An address such as "X:y" gives the type "X" and the address "y"; one with no colon, or
        // starting with one, sets neither.
        if (colon > 0) {
            bag.set(pid::SenderAddressType, pt::String8, address.left(colon));
            bag.set(pid::SenderEmailAddress, pt::String8, address.mid(colon + 1));
        }
    }

    // A property list: a count, then each property's tag, its name when it is
    // a named one, and its values. With an attachment, an attached message
    // or the attachment's data among them go to it.
    void properties(Cursor& c, PropertyBag& bag, OutlookAttachment* attachment)
    {
        const quint32 count = c.u32();
        // Each property takes at least eight bytes, its tag and one more 32-bit field, so the
        // count is checked against the bytes left.
        if (qint64(count) * 8 > c.remaining())
            unreadable(QStringLiteral("claims %1 properties in %2 bytes").arg(count).arg(c.remaining()));
        for (quint32 i = 0; i < count; ++i) {
            const quint32 tag = c.u32();
            const quint16 type = quint16(tag & 0xFFFF);
            const quint16 id = quint16(tag >> 16);
            // Ids from 0x8000 on are named properties: 16 bytes of property set, then a kind of 0
            // with a four-byte number, or any other kind with a length-prefixed name padded to
            // four bytes.
            if (id >= 0x8000) {
                c.skip(16); // the property set
                if (c.u32() == 0) {
                    c.skip(4);
                } else {
                    const quint32 length = c.u32();
                    c.skip(length);
                    c.pad(length);
                }
            }
            const quint16 base = type & ~pt::MultipleValues;
            const bool multiple = (type & pt::MultipleValues) != 0;
            const bool variable = base == pt::String8 || base == pt::Unicode || base == pt::Binary || base == pt::Object;
            // A fixed type must have a known size; otherwise the stream could not be followed past
            // it.
            if (!variable && FixedSize(base) == 0)
                unreadable(QStringLiteral("has a property of unknown type 0x%1").arg(type, 4, 16, QLatin1Char('0')));
            quint32 values = 1;
            // Multiple-valued and variable-sized properties begin with a value count, checked at
            // four bytes per value.
            if (multiple || variable) {
                values = c.u32();
                if (qint64(values) * 4 > c.remaining())
                    unreadable(QStringLiteral("claims %1 values in %2 bytes").arg(values).arg(c.remaining()));
            }
            for (quint32 v = 0; v < values; ++v) {
                QByteArray value;
                if (variable) {
                    // A variable value has a 32-bit size before its bytes; a fixed one is just its
                    // bytes; both are padded to four.
                    const quint32 size = c.u32();
                    value = c.take(size);
                    c.pad(size);
                } else {
                    const int size = FixedSize(base);
                    value = c.take(size);
                    c.pad(size);
                }
                // Every value is still read so the cursor stays in step, but only the first value
                // of a single-valued property is kept.
                if (multiple || v > 0)
                    continue; // lists of values show in no document
                // Objects go to object(), which uses them only for an attachment's data.
                if (base == pt::Object) {
                    object(id, value, attachment);
                    continue;
                }
                // An attachment's binary data goes to the attachment's data rather than its
                // property bag.
                if (attachment && id == pid::AttachDataBinary && base == pt::Binary) {
                    attachment->dataSize = value.size();
                    attachment->data = [value] { return value; };
                    continue;
                }
                bag.set(id, base, value);
            }
        }
    }

    void object(quint16 id, const QByteArray& value, OutlookAttachment* attachment)
    {
        // The first 16 bytes of an object are an interface id; shorter values are ignored.
        if (!attachment || id != pid::AttachDataBinary || value.size() < 16)
            return;
        const QByteArray content = value.mid(16);
        // An attached message is read recursively; content without the TNEF signature is kept as
        // plain data instead.
        if (value.left(16) == messageInterface() && LooksLikeTnef(content)) {
            attachment->embedded = std::make_unique<OutlookMessage>(Reader(content, depth_ + 1).read());
        } else {
            attachment->dataSize = content.size();
            attachment->data = [content] { return content; };
        }
    }
};

} // namespace

bool LooksLikeTnef(const QByteArray& bytes)
{
    // Six bytes are needed for the signature and the key that read() skips.
    return bytes.size() >= 6 && qFromLittleEndian<quint32>(bytes.constData()) == Signature;
}

OutlookMessage ReadTnef(const QByteArray& bytes)
{
    return Reader(bytes, 0).read();
}

} // namespace qm::engine::outlook
