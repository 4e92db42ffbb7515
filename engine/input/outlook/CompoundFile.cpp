/*
 * Opens an OLE2 compound file from a path or a byte array through libgsf and hands out its
 * storages and streams. Both open and fromBytes set up the library once per process. They then run
 * CompoundFileDamage over the raw bytes and raise its reason before libgsf reads them. Each
 * CompoundStorage shares a reference-counted GsfInfile and keep_, the buffer a memory input reads
 * from, and passes both on to child storages.
 */
#include "CompoundFile.h"

#include "CompoundFileCheck.h"

#include "engine/document/EngineLog.h"
#include "support/Failure.h"
#include "support/FileDescriptor.h"

#include <QFile>

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-input.h>
#include <gsf/gsf-utils.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace qm::engine::outlook {

namespace {

[[noreturn]] void unreadable(const QString& reason)
{
    // Every refusal of a file's content is raised as PathFileAccess with its reason. This function
    // never returns.
    raise(Failure{err::PathFileAccess, reason});
}

// The library's warnings go to the engine's log, not to standard error: the
// reasons a file is refused reach the user as failures.
void logLibrary(const gchar* domain, GLogLevelFlags, const gchar* message, gpointer)
{
    qCDebug(lcEngine) << domain << message;
}

void ensureGsf()
{
    static std::once_flag once;
    // call_once runs the setup once per process, even when several threads open files at the same
    // time.
    std::call_once(once, [] {
        gsf_init();
        for (const char* domain : {"libgsf", "libgsf:msole"})
            g_log_set_handler(domain, GLogLevelFlags(G_LOG_LEVEL_MASK | G_LOG_FLAG_RECURSION), &logLibrary, nullptr);
    });
}

// The infile is released with g_object_unref when the last storage sharing it goes.
std::shared_ptr<GsfInfile> adopt(GsfInfile* infile)
{
    return std::shared_ptr<GsfInfile>(infile, [](GsfInfile* p) {
        if (p)
            g_object_unref(p);
    });
}

GsfInfile* openInfile(GsfInput* input)
{
    GError* error = nullptr;
    GsfInfile* infile = gsf_infile_msole_new(input, &error);
    // The caller's reference to input ends here, on success and failure alike.
    g_object_unref(input);
    if (!infile) {
        const QString why = error ? QString::fromUtf8(error->message) : QStringLiteral("the container cannot be opened");
        // The error is freed before raising, since unreadable does not return.
        if (error)
            g_error_free(error);
        unreadable(why);
    }
    return infile;
}

// Releases a child reference on scope exit, so no early return or raise below leaves one held.
struct InputRef {
    explicit InputRef(GsfInput* input) : input(input) {}
    ~InputRef()
    {
        if (input)
            g_object_unref(input);
    }
    GsfInput* input;
};

} // namespace

CompoundStorage::CompoundStorage(std::shared_ptr<void> keep, GsfInfile* infile)
    : keep_(std::move(keep)), infile_(adopt(infile))
{
}

QStringList CompoundStorage::names() const
{
    QStringList names;
    const int count = gsf_infile_num_children(infile_.get());
    for (int i = 0; i < count; ++i)
        if (const char* name = gsf_infile_name_by_index(infile_.get(), i))
            names << QString::fromUtf8(name);
    return names;
}

std::optional<CompoundStorage> CompoundStorage::storage(const QString& name) const
{
    GsfInput* child = gsf_infile_child_by_name(infile_.get(), name.toUtf8().constData());
    if (!child)
        return std::nullopt;
    // A child that is no infile, or that reports a negative child count, is not a storage here. It
    // is released and nullopt is returned.
    if (!GSF_IS_INFILE(child) || gsf_infile_num_children(GSF_INFILE(child)) < 0) {
        g_object_unref(child);
        return std::nullopt;
    }
    return CompoundStorage(keep_, GSF_INFILE(child));
}

qint64 CompoundStorage::streamSize(const QString& name) const
{
    const InputRef child(gsf_infile_child_by_name(infile_.get(), name.toUtf8().constData()));
    // A storage child, meaning an infile with a child count of 0 or more, has no stream size and
    // gives -1.
    if (!child.input || (GSF_IS_INFILE(child.input) && gsf_infile_num_children(GSF_INFILE(child.input)) >= 0))
        return -1;
    return qint64(gsf_input_size(child.input));
}

QByteArray CompoundStorage::stream(const QString& name, qint64 budget) const
{
    const InputRef child(gsf_infile_child_by_name(infile_.get(), name.toUtf8().constData()));
    if (!child.input || (GSF_IS_INFILE(child.input) && gsf_infile_num_children(GSF_INFILE(child.input)) >= 0))
        return {};
    const qint64 size = qint64(gsf_input_size(child.input));
    // The size is checked against budget before anything is allocated.
    if (size > budget)
        unreadable(QStringLiteral("\u201c%1\u201d holds %2 bytes, more than the %3 a message may have")
                       .arg(name)
                       .arg(size)
                       .arg(budget));
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    constexpr qint64 Chunk = 1 << 20;
    // Reads in chunks of at most 1 MiB. A failed read raises rather than returning partial bytes.
    for (qint64 done = 0; done < size;) {
        const qint64 n = std::min(Chunk, size - done);
        if (!gsf_input_read(child.input, size_t(n), reinterpret_cast<guint8*>(bytes.data() + done)))
            unreadable(QStringLiteral("\u201c%1\u201d cannot be read").arg(name));
        done += n;
    }
    return bytes;
}

CompoundFile CompoundFile::open(const QString& path)
{
    ensureGsf();
    // O_NONBLOCK keeps the open of a FIFO from blocking before the regular-file check below
    // refuses it.
    FileDescriptor fd = FileDescriptor::open(QFile::encodeName(path), O_RDONLY | O_NONBLOCK | O_NOCTTY);
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0)
        raiseErrno(errno, path);
    if (!S_ISREG(st.st_mode))
        raise(err::PathFileAccess, path);
    const int raw = fd.get();
    // The check reads through the raw descriptor at explicit offsets, before libgsf is given the
    // file.
    const QString damage = CompoundFileDamage(
        [raw](qint64 offset, char* into, qint64 size) { return qm::ReadAt(raw, into, offset, size); },
        qint64(st.st_size));
    if (!damage.isEmpty())
        unreadable(damage);
    FILE* file = ::fdopen(fd.get(), "rb");
    if (!file)
        raiseErrno(errno, path);
    // The FILE now owns the descriptor, and releasing it from fd avoids a second close.
    fd.release();
    GsfInput* input = gsf_input_stdio_new_FILE(QFile::encodeName(path).constData(), file, FALSE);
    if (!input) {
        // The input was not made, so the FILE is closed here.
        std::fclose(file);
        raise(err::PathFileAccess, path);
    }
    return CompoundFile(CompoundStorage(nullptr, openInfile(input)));
}

CompoundFile CompoundFile::fromBytes(const QByteArray& bytes)
{
    ensureGsf();
    // The copy lives in a shared buffer that every storage keeps in keep_, because the memory
    // input reads from it without owning it.
    auto keep = std::make_shared<QByteArray>(bytes);
    const QString damage = CompoundFileDamage(
        [keep](qint64 offset, char* into, qint64 size) {
            // Reads outside the buffer fail. The bounds test subtracts rather than adds, so offset
            // plus size is never computed.
            if (offset < 0 || size < 0 || offset > keep->size() || size > keep->size() - offset)
                return false;
            std::memcpy(into, keep->constData() + offset, size_t(size));
            return true;
        },
        keep->size());
    if (!damage.isEmpty())
        unreadable(damage);
    GsfInput* input =
        gsf_input_memory_new(reinterpret_cast<const guint8*>(keep->constData()), gsf_off_t(keep->size()), FALSE);
    return CompoundFile(CompoundStorage(keep, openInfile(input)));
}

} // namespace qm::engine::outlook
