/*
 * Reads one archive item into an OutlookMessage: its first record set as the message's properties,
 * each recipient row, and each attachment, with embedded messages read the same way one level
 * deeper. The names of named properties found on every level are gathered in one map. Once reading
 * ends, that map is copied and set on every property bag, so all bags of one message resolve ids
 * alike. The store's charset is applied last. ReadPstProperties does only the first step, for a
 * summary without recipients or attachments.
 */
#include "PstMessage.h"

#include "support/Failure.h"

#include <QHash>

#include <libpff.h>

namespace qm::engine::pst {

namespace {

using outlook::OutlookAttachment;
using outlook::OutlookMessage;
using outlook::PropertyBag;
using outlook::PropertyName;

// What one item may hold: values are read whole, so each has a size budget,
// and the entries of a set are counted before any is read.
constexpr int MaxEntries = 100000;
// 64 << 20 is 67,108,864 bytes (64 MiB); a larger value is left out of the bag rather than read.
constexpr size_t MaxInlineValue = size_t(64) << 20;

using Names = QHash<quint16, PropertyName>;

[[noreturn]] void unreadable(const QString& what, libpff_error_t* error)
{
    RaisePstError(what, error);
}

// The name of a named property, as the archive's map gives it.
std::optional<PropertyName> nameOf(libpff_record_entry_t* entry)
{
    libpff_name_to_id_map_entry_t* map = nullptr;
    if (libpff_record_entry_get_name_to_id_map_entry(entry, &map, nullptr) != 1 || !map)
        return std::nullopt;
    PropertyName name;
    uint8_t guid[16];
    uint8_t type = 0;
    if (libpff_name_to_id_map_entry_get_guid(map, guid, sizeof guid, nullptr) == 1 &&
        libpff_name_to_id_map_entry_get_type(map, &type, nullptr) == 1) {
        name.guid = QByteArray(reinterpret_cast<const char*>(guid), 16);
        if (type == LIBPFF_NAME_TO_ID_MAP_ENTRY_TYPE_NUMERIC) {
            uint32_t number = 0;
            if (libpff_name_to_id_map_entry_get_number(map, &number, nullptr) == 1)
                name.number = number;
        } else {
            size_t size = 0;
            // The name is taken without its last UTF-16 unit (size - 1); names of 4096 units or
            // more are not read.
            if (libpff_name_to_id_map_entry_get_utf16_string_size(map, &size, nullptr) == 1 && size > 0 && size < 4096) {
                std::vector<uint16_t> text(size);
                if (libpff_name_to_id_map_entry_get_utf16_string(map, text.data(), size, nullptr) == 1)
                    name.name = QString::fromUtf16(reinterpret_cast<const char16_t*>(text.data()), qsizetype(size - 1));
            }
        }
    }
    // A name needs its GUID and either a number or a string; an entry whose map cannot give both
    // is treated as unnamed.
    if (name.guid.isEmpty() || (!name.number && name.name.isEmpty()))
        return std::nullopt;
    return name;
}

// The values of one record set into a bag; named properties get their names
// in `names`, which the item's bags share.
void readSet(libpff_item_t* item, int index, PropertyBag& bag, Names& names)
{
    libpff_record_set_t* set = nullptr;
    libpff_error_t* error = nullptr;
    // A failure to get or count the set raises. An entry that cannot be read is skipped below, so
    // one bad value does not refuse the whole item.
    if (libpff_item_get_record_set_by_index(item, index, &set, &error) != 1)
        unreadable(QStringLiteral("Its properties cannot be read"), error);
    int count = 0;
    if (libpff_record_set_get_number_of_entries(set, &count, &error) != 1) {
        libpff_record_set_free(&set, nullptr);
        unreadable(QStringLiteral("Its properties cannot be counted"), error);
    }
    // A negative count, or one over 100,000, raises before any entry is read.
    if (count < 0 || count > MaxEntries) {
        libpff_record_set_free(&set, nullptr);
        raise(Failure{err::PathFileAccess, QStringLiteral("It claims %1 properties").arg(count)});
    }
    for (int i = 0; i < count; ++i) {
        libpff_record_entry_t* entry = nullptr;
        if (libpff_record_set_get_entry_by_index(set, i, &entry, nullptr) != 1 || !entry)
            continue;
        uint32_t tag = 0;
        uint32_t type = 0;
        size_t size = 0;
        // Multi-valued values, object values and values over MaxInlineValue are skipped. A
        // zero-size value is kept as an empty value without a read.
        if (libpff_record_entry_get_entry_type(entry, &tag, nullptr) == 1 &&
            libpff_record_entry_get_value_type(entry, &type, nullptr) == 1 && !(type & outlook::pt::MultipleValues) &&
            type != outlook::pt::Object && libpff_record_entry_get_data_size(entry, &size, nullptr) == 1 &&
            size <= MaxInlineValue) {
            QByteArray value(qsizetype(size), Qt::Uninitialized);
            if (size == 0 ||
                libpff_record_entry_get_data(entry, reinterpret_cast<uint8_t*>(value.data()), size, nullptr) == 1) {
                // The low 16 bits of the entry type are the property id. Ids from 0x8000 up are
                // named properties, and their names go into the shared map.
                const quint16 id = quint16(tag & 0xFFFF);
                if (id >= 0x8000)
                    if (const std::optional<PropertyName> name = nameOf(entry))
                        names.insert(id, *name);
                // Fixed-size values are kept as the eight bytes a .msg file gives them.
                const int fixed = outlook::FixedSize(quint16(type));
                // For example, a value whose type has fixed size 4 and that holds 4 bytes gets 4
                // zero bytes appended.
                if (fixed > 0 && fixed <= 8 && value.size() < 8)
                    value.append(QByteArray(8 - value.size(), '\0'));
                bag.set(id, quint16(type), std::move(value));
            }
        }
        libpff_record_entry_free(&entry, nullptr);
    }
    libpff_record_set_free(&set, nullptr);
}

int recordSets(libpff_item_t* item)
{
    int count = 0;
    libpff_error_t* error = nullptr;
    if (libpff_item_get_number_of_record_sets(item, &count, &error) != 1)
        unreadable(QStringLiteral("Its properties cannot be found"), error);
    return count;
}

class Reader {
public:
    // depth is 0 for the item itself and grows by one for each embedded message; beyond
    // MaxMessageDepth the whole read raises.
    OutlookMessage message(const PstItem& item, int depth)
    {
        if (depth > outlook::MaxMessageDepth)
            raise(Failure{err::PathFileAccess, QStringLiteral("Messages are attached inside each other more than %1 "
                                                              "levels deep").arg(outlook::MaxMessageDepth)});
        OutlookMessage message;
        if (recordSets(item.get()) < 1)
            raise(Failure{err::PathFileAccess, QStringLiteral("It has no properties")});
        readSet(item.get(), 0, message.properties, *names_);
        recipients(item, message);
        attachments(item, message, depth);
        return message;
    }

    void share(OutlookMessage& message) const
    {
        // The gathered names are copied into a const map, so later reads through this Reader do
        // not change what the message's bags see.
        auto names = std::make_shared<const Names>(*names_);
        apply(message, names);
    }

private:
    std::shared_ptr<Names> names_ = std::make_shared<Names>();

    static void apply(OutlookMessage& message, const std::shared_ptr<const Names>& names)
    {
        message.properties.setNames(names);
        for (PropertyBag& r : message.recipients)
            r.setNames(names);
        for (OutlookAttachment& a : message.attachments) {
            a.properties.setNames(names);
            if (a.embedded)
                apply(*a.embedded, names);
        }
    }

    void recipients(const PstItem& item, OutlookMessage& message)
    {
        libpff_item_t* handle = nullptr;
        // A message without a recipients item has no recipients; otherwise each record set of that
        // item is one recipient.
        if (libpff_message_get_recipients(item.get(), &handle, nullptr) != 1 || !handle)
            return; // none
        const PstItem rows(handle);
        const int count = recordSets(rows.get());
        if (count > outlook::MaxRecipients)
            raise(Failure{err::PathFileAccess, QStringLiteral("It has more than %1 recipients").arg(outlook::MaxRecipients)});
        for (int i = 0; i < count; ++i) {
            message.recipients.emplace_back();
            readSet(rows.get(), i, message.recipients.back(), *names_);
        }
    }

    void attachments(const PstItem& item, OutlookMessage& out, int depth)
    {
        int count = 0;
        libpff_error_t* error = nullptr;
        if (libpff_message_get_number_of_attachments(item.get(), &count, &error) != 1)
            unreadable(QStringLiteral("Its attachments cannot be counted"), error);
        if (count > outlook::MaxAttachments)
            raise(Failure{err::PathFileAccess, QStringLiteral("It has more than %1 attachments").arg(outlook::MaxAttachments)});
        for (int i = 0; i < count; ++i) {
            libpff_item_t* handle = nullptr;
            if (libpff_message_get_attachment(item.get(), i, &handle, &error) != 1 || !handle)
                unreadable(QStringLiteral("Attachment %1 cannot be read").arg(i + 1), error);
            const PstItem attachment(handle);
            OutlookAttachment a;
            if (recordSets(attachment.get()) > 0)
                readSet(attachment.get(), 0, a.properties, *names_);
            int type = LIBPFF_ATTACHMENT_TYPE_UNDEFINED;
            // If the type cannot be read it stays undefined. The attachment is then kept with its
            // properties only, as is any attachment whose type is neither data nor item.
            libpff_attachment_get_type(attachment.get(), &type, nullptr);
            if (type == LIBPFF_ATTACHMENT_TYPE_DATA) {
                size64_t size = 0;
                if (libpff_attachment_get_data_size(attachment.get(), &size, nullptr) == 1 &&
                    size <= size64_t(outlook::MaxValueSize)) {
                    a.dataSize = qint64(size);
                    // The bytes are read only when asked for. The lambda holds a copy of the
                    // PstItem, so the attachment handle lives as long as the lambda does. Each
                    // call seeks back to the start; a short read is cut to what came, and a failed
                    // read gives nothing.
                    a.data = [attachment, size]() {
                        QByteArray bytes(qsizetype(size), Qt::Uninitialized);
                        libpff_attachment_data_seek_offset(attachment.get(), 0, SEEK_SET, nullptr);
                        const ssize_t got = libpff_attachment_data_read_buffer(
                            attachment.get(), reinterpret_cast<uint8_t*>(bytes.data()), size_t(size), nullptr);
                        bytes.truncate(got > 0 ? qsizetype(got) : 0);
                        return bytes;
                    };
                }
            } else if (type == LIBPFF_ATTACHMENT_TYPE_ITEM) {
                libpff_item_t* inner = nullptr;
                // An embedded message that fails to read raises through the whole outer message.
                if (libpff_attachment_get_item(attachment.get(), &inner, nullptr) == 1 && inner)
                    a.embedded = std::make_unique<OutlookMessage>(message(PstItem(inner), depth + 1));
            }
            out.attachments.push_back(std::move(a));
        }
    }
};

} // namespace

OutlookMessage ReadPstMessage(const PstFile& file, const PstItem& item)
{
    // share must come after the whole tree is read, since it copies the names as they stand at
    // that point; the charset is applied after that.
    Reader reader;
    OutlookMessage message = reader.message(item, 0);
    reader.share(message);
    outlook::ApplyCodepage(message, file.storeCharset());
    return message;
}

PropertyBag ReadPstProperties(const PstFile& file, const PstItem& item)
{
    OutlookMessage message;
    // The names of named properties come only from this first set, kept in a map of their own.
    auto names = std::make_shared<Names>();
    if (recordSets(item.get()) < 1)
        raise(Failure{err::PathFileAccess, QStringLiteral("It has no properties")});
    readSet(item.get(), 0, message.properties, *names);
    message.properties.setNames(names);
    outlook::ApplyCodepage(message, file.storeCharset());
    return std::move(message.properties);
}

} // namespace qm::engine::pst
