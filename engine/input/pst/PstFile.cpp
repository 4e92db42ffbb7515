/*
 * Opens an Outlook archive through libpff, either from a path or from bytes copied into an
 * in-memory file, and hands out its items as PstItem handles that free themselves. libpff failures
 * become qm::Failure, whose text keeps the root reason from the library's error backtrace. The
 * message store is read twice: once for the entry ID of the folder tree a user sees, once for the
 * code page of its 8-bit strings. Both reads go through entryBytes, which takes a single value
 * from the store's first record set.
 */
#include "PstFile.h"

#include "engine/input/outlook/Properties.h"

#include "support/Failure.h"

#include <QFile>
#include <QtEndian>

#include <libpff.h>

#include <sys/mman.h>
#include <unistd.h>

namespace qm::engine::pst {

namespace {

// The store's entry of the folder tree a user sees (PidTagIpmSubtreeEntryId).
constexpr uint32_t IpmSubtreeEntryId = 0x35E0;

// Returns the value of property `type` in the item's first record set, whatever its value type.
// The result is empty when the item has no such entry, when the value is empty or over 4096 bytes,
// or when reading it fails.
QByteArray entryBytes(libpff_item_t* item, uint32_t type)
{
    libpff_record_set_t* set = nullptr;
    libpff_record_entry_t* entry = nullptr;
    QByteArray bytes;
    if (libpff_item_get_record_set_by_index(item, 0, &set, nullptr) == 1 &&
        libpff_record_set_get_entry_by_type(set, type, 0, &entry, LIBPFF_ENTRY_VALUE_FLAG_MATCH_ANY_VALUE_TYPE, nullptr) == 1) {
        size_t size = 0;
        if (libpff_record_entry_get_data_size(entry, &size, nullptr) == 1 && size > 0 && size <= 4096) {
            bytes.resize(qsizetype(size));
            if (libpff_record_entry_get_data(entry, reinterpret_cast<uint8_t*>(bytes.data()), size, nullptr) != 1)
                bytes.clear();
        }
    }
    if (entry)
        libpff_record_entry_free(&entry, nullptr);
    if (set)
        libpff_record_set_free(&set, nullptr);
    return bytes;
}

} // namespace

PstItem::Handle::~Handle()
{
    if (value)
        libpff_item_free(&value, nullptr);
}

QString PstErrorText(const QString& what, void* error)
{
    libpff_error_t* e = static_cast<libpff_error_t*>(error);
    QString reason = what;
    if (e) {
        char text[8192] = {};
        if (libpff_error_backtrace_sprint(e, text, sizeof text) > 0) {
            // The first line of the library's own layer says what went wrong at
            // the root, without the helpers' words below it.
            const QStringList lines = QString::fromUtf8(text).split(u'\n', Qt::SkipEmptyParts);
            // When no line comes from libpff's own layer, the last line of the backtrace stands as
            // the root.
            QString root = lines.isEmpty() ? QString() : lines.last();
            for (const QString& line : lines) {
                if (line.startsWith(QLatin1String("libpff_"))) {
                    root = line;
                    break;
                }
            }
            // The function name before the first ": " is dropped, so "libpff_file_open: unable to
            // open file." gives "unable to open file.", and the chop below takes off its full
            // stop.
            root = root.section(QLatin1String(": "), 1).simplified();
            if (root.endsWith(u'.'))
                root.chop(1);
            if (!root.isEmpty())
                reason += QStringLiteral(": %1").arg(root.left(300));
        }
        // The error is freed here whether or not the backtrace gave any text, so callers must not
        // free it again.
        libpff_error_free(&e);
    }
    return reason;
}

void RaisePstError(const QString& what, void* error)
{
    raise(Failure{err::PathFileAccess, PstErrorText(what, error)});
}

bool LooksLikePst(const QByteArray& head)
{
    return head.startsWith("!BDN");
}

PstFile::PstFile(const QString& path) : path_(path)
{
    libpff_error_t* error = nullptr;
    if (libpff_file_initialize(&file_, &error) != 1)
        RaisePstError(QStringLiteral("The archive reader cannot be set up"), error);
    // The reader is freed before raising, since a constructor that raises leaves no object whose
    // destructor would free it.
    if (libpff_file_open(file_, QFile::encodeName(path).constData(), LIBPFF_OPEN_READ, &error) != 1) {
        libpff_file_free(&file_, nullptr);
        file_ = nullptr;
        RaisePstError(QStringLiteral("The Outlook archive cannot be opened"), error);
    }
}

PstFile::PstFile(const QByteArray& bytes)
{
    // Read through a file in memory, by the same path the program reads an
    // archive's file: libbfio's reader of a memory range reads past the range's
    // end on a damaged archive.
    const int fd = ::memfd_create("archive", MFD_CLOEXEC);
    if (fd < 0)
        raise(Failure{err::PathFileAccess, QStringLiteral("The archive's bytes cannot be read")});
    // The descriptor is kept so that the destructor closes it once libpff's file is closed; libpff
    // opens the memory file itself through the /proc/self/fd path below.
    memory_ = fd;
    // write may take fewer bytes than asked, so it is repeated from where it stopped until every
    // byte is in; a zero or failed write raises.
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n <= 0)
            raise(Failure{err::PathFileAccess, QStringLiteral("The archive's bytes cannot be read")});
        done += n;
    }
    libpff_error_t* error = nullptr;
    if (libpff_file_initialize(&file_, &error) != 1)
        RaisePstError(QStringLiteral("The archive reader cannot be set up"), error);
    const QByteArray path = "/proc/self/fd/" + QByteArray::number(fd);
    if (libpff_file_open(file_, path.constData(), LIBPFF_OPEN_READ, &error) != 1) {
        libpff_file_free(&file_, nullptr);
        file_ = nullptr;
        RaisePstError(QStringLiteral("The Outlook archive cannot be opened"), error);
    }
}

PstFile::~PstFile()
{
    if (file_) {
        // The archive is closed and its handle freed first; the memory file goes last, after
        // libpff no longer reads it.
        libpff_file_close(file_, nullptr);
        libpff_file_free(&file_, nullptr);
    }
    if (memory_ >= 0)
        ::close(memory_);
}

PstItem PstFile::topFolder() const
{
    libpff_item_t* store = nullptr;
    if (libpff_file_get_message_store(file_, &store, nullptr) == 1 && store) {
        PstItem owned(store);
        // An entry ID: flags (4 bytes), the store's UID (16), the folder's node (4).
        const QByteArray id = entryBytes(store, IpmSubtreeEntryId);
        // A 24-byte ID holds the folder's node at offset 4 + 16 = 20, read as a little-endian
        // 32-bit identifier. Any other size, or a node libpff cannot find, falls back to the root
        // folder below.
        if (id.size() == 24) {
            libpff_item_t* top = nullptr;
            if (libpff_file_get_item_by_identifier(file_, qFromLittleEndian<quint32>(id.constData() + 20), &top, nullptr) == 1 && top)
                return PstItem(top);
        }
    }
    libpff_item_t* root = nullptr;
    libpff_error_t* error = nullptr;
    if (libpff_file_get_root_folder(file_, &root, &error) != 1 || !root)
        RaisePstError(QStringLiteral("The archive has no folders"), error);
    return PstItem(root);
}

PstItem PstFile::item(std::uint32_t identifier) const
{
    libpff_item_t* found = nullptr;
    libpff_error_t* error = nullptr;
    const int result = libpff_file_get_item_by_identifier(file_, identifier, &found, &error);
    if (result != 1 || !found)
        RaisePstError(QStringLiteral("The archive has no item %1").arg(identifier), error);
    return PstItem(found);
}

QByteArray PstFile::storeCharset() const
{
    libpff_item_t* store = nullptr;
    if (libpff_file_get_message_store(file_, &store, nullptr) != 1 || !store)
        return {};
    PstItem owned(store);
    for (const uint32_t type : {uint32_t(outlook::pid::MessageCodepage), uint32_t(outlook::pid::InternetCodepage)}) {
        const QByteArray value = entryBytes(store, type);
        // The code page properties are tried in order, message code page first. One that is
        // shorter than 4 bytes, has no known charset or names a utf-16 charset is passed over for
        // the next.
        if (value.size() >= 4) {
            const QByteArray charset = outlook::CharsetOfCodepage(qFromLittleEndian<qint32>(value.constData()));
            if (!charset.isEmpty() && !charset.startsWith("utf-16"))
                return charset;
        }
    }
    return {};
}

} // namespace qm::engine::pst
