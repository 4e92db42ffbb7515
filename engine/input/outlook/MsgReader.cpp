/*
 * Reads an Outlook .msg compound file into an OutlookMessage tree. ReadMsg refuses a root without
 * property values and loads the named-property map once for every bag. It then walks the root
 * storage, reading recipients and attachments from their numbered storages and recursing into
 * embedded messages one level deeper. Variable-size values become loaders that read their stream
 * only when asked, while fixed-size values are taken from the property stream at once. Exceeded
 * limits on depth, counts or stream sizes raise a Failure instead of returning partial data.
 */
#include "MsgReader.h"

#include "support/Failure.h"

#include <QtEndian>

#include <algorithm>

namespace qm::engine::outlook {

namespace {

const QString PropertiesStream = QStringLiteral("__properties_version1.0");
const QString ValuePrefix = QStringLiteral("__substg1.0_");
const QString RecipientPrefix = QStringLiteral("__recip_version1.0_#");
const QString AttachmentPrefix = QStringLiteral("__attach_version1.0_#");
const QString NamesStorage = QStringLiteral("__nameid_version1.0");
const QString EmbeddedStorage = QStringLiteral("__substg1.0_3701000D");

// The header before the property entries: 32 bytes for the message of the
// file, 24 for an attached message, 8 for a recipient or an attachment.
constexpr int TopHeader = 32;
constexpr int EmbeddedHeader = 24;
constexpr int ItemHeader = 8;
// A property stream larger than this is refused before any of it is read.
constexpr qint64 MaxPropertiesStream = qint64(16) << 20;

[[noreturn]] void unreadable(const QString& reason)
{
    raise(Failure{err::PathFileAccess, reason});
}

// The id and then the type, as four upper-case hex digits each, zero-padded: id 0x37 and type 0x1F
// give "0037001F" after the prefix.
QString valueStreamName(quint16 id, quint16 type)
{
    return ValuePrefix + QStringLiteral("%1%2").arg(id, 4, 16, QLatin1Char('0')).arg(type, 4, 16, QLatin1Char('0')).toUpper();
}

// The storages of one kind (recipients, attachments) in the order of their numbers.
QStringList numbered(const QStringList& names, const QString& prefix)
{
    // Sorts by the hex number after the prefix rather than by text, so "#2" comes before "#10"; a
    // suffix that does not parse counts as 0.
    QStringList found;
    for (const QString& name : names)
        if (name.startsWith(prefix))
            found << name;
    std::sort(found.begin(), found.end(), [&](const QString& a, const QString& b) {
        return a.mid(prefix.size()).toUInt(nullptr, 16) < b.mid(prefix.size()).toUInt(nullptr, 16);
    });
    return found;
}

class Reader {
public:
    explicit Reader(std::shared_ptr<const QHash<quint16, PropertyName>> names) : names_(std::move(names)) {}

    OutlookMessage message(const CompoundStorage& storage, int header, int depth)
    {
        // Checked on entry, so an attachment chain deeper than MaxMessageDepth fails before its
        // properties are read.
        if (depth > MaxMessageDepth)
            unreadable(QStringLiteral("messages are attached inside each other more than %1 levels deep").arg(MaxMessageDepth));
        const QStringList names = storage.names();
        OutlookMessage message;
        properties(storage, names, header, message.properties);
        const QStringList recipients = numbered(names, RecipientPrefix);
        const QStringList attachments = numbered(names, AttachmentPrefix);
        if (recipients.size() > MaxRecipients)
            unreadable(QStringLiteral("it has more than %1 recipients").arg(MaxRecipients));
        if (attachments.size() > MaxAttachments)
            unreadable(QStringLiteral("it has more than %1 attachments").arg(MaxAttachments));
        for (const QString& name : recipients) {
            // A listed name whose storage does not open is skipped, and the rest keep their sorted
            // order.
            if (const std::optional<CompoundStorage> s = storage.storage(name)) {
                message.recipients.emplace_back();
                properties(*s, s->names(), ItemHeader, message.recipients.back());
            }
        }
        for (const QString& name : attachments)
            if (const std::optional<CompoundStorage> s = storage.storage(name))
                message.attachments.push_back(attachment(*s, depth));
        return message;
    }

private:
    std::shared_ptr<const QHash<quint16, PropertyName>> names_;

    OutlookAttachment attachment(const CompoundStorage& storage, int depth)
    {
        OutlookAttachment a;
        const QStringList names = storage.names();
        properties(storage, names, ItemHeader, a.properties);
        const QString dataName = valueStreamName(pid::AttachDataBinary, pt::Binary);
        // A negative size means there is no data stream, and dataSize and data are left as they
        // were. The loader holds its own copy of the storage and name, so the bytes, capped at
        // MaxValueSize, are read only when data is called.
        if (const qint64 size = storage.streamSize(dataName); size >= 0) {
            a.dataSize = size;
            a.data = [storage, dataName] { return storage.stream(dataName, MaxValueSize); };
        }
        // An attachment without a method tag counts as by value. Only the embedded method opens
        // the inner message storage, which is read with the 24-byte header one level deeper.
        const int method = int(a.properties.integer(pid::AttachMethod).value_or(attach::ByValue));
        if (method == attach::EmbeddedMessage) {
            if (const std::optional<CompoundStorage> inner = storage.storage(EmbeddedStorage))
                a.embedded = std::make_unique<OutlookMessage>(message(*inner, EmbeddedHeader, depth + 1));
        }
        return a;
    }

    // The values of one storage: each variable-size value is a stream of its
    // own (read when asked for), each fixed-size one an entry of the property
    // stream. A value stream the property stream does not list is taken all
    // the same, and a missing one is no value.
    void properties(const CompoundStorage& storage, const QStringList& names, int header, PropertyBag& bag)
    {
        bag.setNames(names_);
        for (const QString& name : names) {
            // Only names with exactly eight characters after the prefix can hold a tag: four for
            // the id and four for the type.
            if (!name.startsWith(ValuePrefix) || name.size() != ValuePrefix.size() + 8)
                continue;
            bool ok = false;
            const quint32 tag = name.mid(ValuePrefix.size()).toUInt(&ok, 16);
            const quint16 type = quint16(tag & 0xFFFF);
            if (!ok || type == pt::Object || (type & pt::MultipleValues))
                continue;
            const qint64 size = storage.streamSize(name);
            if (size < 0)
                continue;
            // The id is the high half of the tag and the type the low half; only the stream's size
            // is taken now.
            bag.setLoader(quint16(tag >> 16), type, size, [storage, name] { return storage.stream(name, MaxValueSize); });
        }
        const qint64 size = storage.streamSize(PropertiesStream);
        if (size < 0)
            return;
        if (size > MaxPropertiesStream)
            unreadable(QStringLiteral("a property stream holds %1 bytes").arg(size));
        const QByteArray stream = storage.stream(PropertiesStream, MaxPropertiesStream);
        // Some writers give an item the message's header size or none; the
        // entries are 16 bytes each whatever came before them.
        qsizetype at = std::min<qsizetype>(header, stream.size());
        // With a header of 32 and a 56-byte stream, (56 - 32) % 16 is 8 but (56 - 8) % 16 is 0, so
        // entries start at 8. A stream shorter than the header yields no entries.
        if (header != ItemHeader && (stream.size() - header) % 16 != 0 && (stream.size() - ItemHeader) % 16 == 0)
            at = ItemHeader;
        // Each 16-byte entry holds the tag in its first four bytes and the value in its last
        // eight. Only types with a fixed size of 1 to 8 bytes are kept, and a partial entry at the
        // end is ignored.
        for (; at + 16 <= stream.size(); at += 16) {
            const char* entry = stream.constData() + at;
            const quint32 tag = qFromLittleEndian<quint32>(entry);
            const quint16 type = quint16(tag & 0xFFFF);
            const int fixed = FixedSize(type);
            if (fixed > 0 && fixed <= 8)
                bag.set(quint16(tag >> 16), type, QByteArray(entry + 8, 8));
        }
    }
};

} // namespace

QHash<quint16, PropertyName> ReadNamedProperties(const CompoundStorage& root)
{
    QHash<quint16, PropertyName> names;
    const std::optional<CompoundStorage> map = root.storage(NamesStorage);
    if (!map)
        return names;
    constexpr qint64 Budget = qint64(16) << 20;
    // The GUIDs, the 8-byte entries and the names come from three separate streams, each read up
    // to 16 MiB.
    const QByteArray guids = map->stream(valueStreamName(0x0002, pt::Binary), Budget);
    const QByteArray entries = map->stream(valueStreamName(0x0003, pt::Binary), Budget);
    const QByteArray strings = map->stream(valueStreamName(0x0004, pt::Binary), Budget);
    static const QByteArray PsMapi = QByteArray::fromHex("2803020000000000c000000000000046");
    static const QByteArray PsPublicStrings = QByteArray::fromHex("2903020000000000c000000000000046");
    for (qsizetype at = 0; at + 8 <= entries.size(); at += 8) {
        const quint32 nameOrOffset = qFromLittleEndian<quint32>(entries.constData() + at);
        const quint32 info = qFromLittleEndian<quint32>(entries.constData() + at + 4);
        // The high 16 bits of info are added to 0x8000, bits 1 to 15 give the GUID index, and bit
        // 0 says whether the name is a string. For example, info 0x00050006 gives id 0x8005, GUID
        // index 3 (the first GUID of the stream) and a numeric name.
        const quint16 id = quint16(0x8000 + (info >> 16));
        const quint32 guidIndex = (info >> 1) & 0x7FFF;
        PropertyName name;
        // Indexes 1 and 2 name fixed sets and from 3 on they count 16-byte GUIDs in the stream;
        // index 0 or one past the stream's end drops the entry.
        if (guidIndex == 1)
            name.guid = PsMapi;
        else if (guidIndex == 2)
            name.guid = PsPublicStrings;
        else if (guidIndex >= 3 && qsizetype(guidIndex - 3) * 16 + 16 <= guids.size())
            name.guid = guids.mid(qsizetype(guidIndex - 3) * 16, 16);
        else
            continue;
        if ((info & 1) == 0) {
            name.number = nameOrOffset;
        } else {
            // A string name is a 4-byte byte length followed by UTF-16 text. Both reads stay
            // inside the string stream, and an odd length drops its last byte.
            if (qint64(nameOrOffset) + 4 > strings.size())
                continue;
            const quint32 length = qFromLittleEndian<quint32>(strings.constData() + nameOrOffset);
            if (qint64(length) > strings.size() - nameOrOffset - 4)
                continue;
            name.name = QString::fromUtf16(reinterpret_cast<const char16_t*>(strings.constData() + nameOrOffset + 4),
                                           qsizetype(length / 2));
        }
        // A repeated id replaces the earlier entry.
        names.insert(id, name);
    }
    return names;
}

OutlookMessage ReadMsg(const CompoundFile& file)
{
    const CompoundStorage root = file.root();
    const QStringList names = root.names();
    // Any single value stream at the root counts, even without a property stream.
    const bool hasValues = std::any_of(names.cbegin(), names.cend(), [](const QString& n) {
        return n == PropertiesStream || n.startsWith(ValuePrefix);
    });
    if (!hasValues)
        unreadable(QStringLiteral("the compound file holds no message (a Word or Excel document, say)"));
    auto map = std::make_shared<const QHash<quint16, PropertyName>>(ReadNamedProperties(root));
    OutlookMessage message = Reader(map).message(root, TopHeader, 0);
    ApplyCodepage(message);
    return message;
}

} // namespace qm::engine::outlook
