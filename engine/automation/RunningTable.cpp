/*
 * Implements the per-user running table. Live instances are kept per class in memory, and a class
 * with a live instance gets one lock file in the table folder whose first line is a zero-padded
 * count. enter creates and locks that file once and writes the pid and name into it; leave, called
 * through a Registration, only rewrites the count. findLive searches this process first, then
 * scans other processes' files, treating a file whose lock can be taken as stale and removing it.
 * forFolder hands out one shared table per folder.
 */
#include "RunningTable.h"

#include "support/FileDescriptor.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm::automation {

namespace {

// The fixed width lets writeCount overwrite the count at offset 0 in place without shifting the
// pid and name lines; a non-negative int never needs more than ten digits.
constexpr int kCountWidth = 10; // the count is the first line, zero-padded

QByteArray native(const QString& path) { return QFile::encodeName(path); }

// The class identifier as a file-name part: lower case, only [a-z0-9._-].
QString classKey(const QString& programmaticId)
{
    // Example: "Word.Application" becomes "word.application", and a space or a slash becomes '_',
    // so the key cannot reach outside the folder.
    QString key = programmaticId.toLower();
    for (QChar& c : key) {
        const char16_t u = c.unicode();
        if (!((u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '.' || u == '_' || u == '-'))
            c = QLatin1Char('_');
    }
    return key;
}

// Whether the open file is the one the path names now.
bool isFileAt(int fd, const QByteArray& path)
{
    struct stat a, b;
    // Uses lstat, not stat, so a symlink placed at the path never matches the open file; equal
    // device and inode mean the name still refers to it.
    return ::fstat(fd, &a) == 0 && ::lstat(path.constData(), &b) == 0 && a.st_dev == b.st_dev
           && a.st_ino == b.st_ino;
}

bool makePrivateFolder(const QString& folder)
{
    if (folder.isEmpty())
        return false;
    // Parents get default modes; the result of mkdir is ignored, so an existing folder is accepted
    // when the checks below pass.
    QDir().mkpath(QFileInfo(folder).absolutePath());
    const QByteArray p = native(folder);
    ::mkdir(p.constData(), 0700);
    struct stat st;
    // Rejects a symlink, anything that is not a folder, and a folder owned by another user.
    if (::lstat(p.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return false;
    if ((st.st_mode & 0777) != 0700 && ::chmod(p.constData(), 0700) != 0)
        return false;
    return true;
}

bool writeAllAt(int fd, const QByteArray& bytes, off_t offset)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        // pwrite leaves the file offset alone; a short write continues from where it stopped, and
        // EINTR retries the same piece.
        const ssize_t n = ::pwrite(fd, data, size_t(left), offset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        left -= n;
        offset += n;
    }
    return true;
}

// Example: 3 gives "0000000003".
QByteArray countField(int count) { return QByteArray::number(count).rightJustified(kCountWidth, '0'); }

} // namespace

QString RunningTable::defaultFolder()
{
    // XDG_RUNTIME_DIR is used only when it is set to an absolute path; otherwise the temporary
    // folder gets a name that carries the uid.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime))
        return runtime + QStringLiteral("/quillmere-engine");
    return QDir::tempPath() + QStringLiteral("/quillmere-engine-%1").arg(::getuid());
}

std::shared_ptr<RunningTable> RunningTable::forFolder(const QString& folder)
{
    static std::mutex tablesMutex;
    static QHash<QString, std::weak_ptr<RunningTable>> tables;
    // Normalising the path lets different spellings of one folder share a table.
    const QString key = QDir::cleanPath(QDir(folder).absolutePath());
    std::lock_guard lock(tablesMutex);
    // The map holds weak pointers, so a table lives only while someone holds it, and an expired
    // entry is replaced here.
    if (auto existing = tables.value(key).lock())
        return existing;
    // The constructor is private, so make_shared cannot reach it.
    std::shared_ptr<RunningTable> table(new RunningTable(key));
    tables.insert(key, table);
    return table;
}

// usable_ is decided once; an unusable table still tracks the instances of this process.
RunningTable::RunningTable(QString folder) : folder_(std::move(folder)) { usable_ = makePrivateFolder(folder_); }

RunningTable::~RunningTable()
{
    // Removes each lock file only while its name still refers to our file, so a file put under
    // that name by another process is left alone.
    for (ClassState& state : classes_) {
        if (state.fd >= 0) {
            const QByteArray path = native(folder_ + QLatin1Char('/') + state.fileName);
            if (isFileAt(state.fd, path))
                ::unlink(path.constData());
            FileDescriptor(std::exchange(state.fd, -1)).close();
        }
    }
}

RunningTable::Registration::Registration(Registration&& other) noexcept
    : table_(std::move(other.table_)), classKey_(std::move(other.classKey_)), id_(other.id_)
{
    // Clearing the source's table keeps its destructor from revoking the registration that has
    // moved here.
    other.table_.reset();
}

RunningTable::Registration& RunningTable::Registration::operator=(Registration&& other) noexcept
{
    if (this != &other) {
        // The registration being overwritten leaves the table first.
        revoke();
        table_ = std::move(other.table_);
        classKey_ = std::move(other.classKey_);
        id_ = other.id_;
        other.table_.reset();
    }
    return *this;
}

void RunningTable::Registration::revoke()
{
    // Moving the table out makes revoke safe to call twice, and the local pointer keeps the table
    // alive through leave even when it was the last owner.
    if (auto table = std::move(table_)) {
        table_.reset();
        table->leave(classKey_, id_);
    }
}

RunningTable::Registration RunningTable::enter(const QString& programmaticId, const ObjectPtr& object,
                                               const QString& name)
{
    const QString key = classKey(programmaticId);
    Registration registration;
    std::lock_guard lock(mutex_);
    // operator[] creates the class state on its first entry.
    ClassState& state = classes_[key];
    const quint64 id = nextId_++;
    state.live.append(Local{id, object, name});
    // The file is made once per class and kept open; later entries only rewrite the count.
    if (usable_ && state.fd < 0) {
        state.fileName = key + QLatin1Char('.') + QString::number(::getpid());
        const QByteArray path = native(folder_ + QLatin1Char('/') + state.fileName);
        // Up to five tries: when the name no longer refers to the locked file, that descriptor is
        // not kept and the name is opened again.
        for (int attempt = 0; attempt < 5 && state.fd < 0; ++attempt) {
            FileDescriptor fd = FileDescriptor::open(path, O_RDWR | O_CREAT | O_NOFOLLOW, 0600);
            if (!fd.valid())
                break;
            // A lookup may hold the file of a dead process with our pid for a moment
            // and remove it; keep the lock only on the file that stays under the name.
            if (::flock(fd.get(), LOCK_EX) == 0 && isFileAt(fd.get(), path))
                state.fd = fd.release();
        }
        if (state.fd >= 0) {
            // The content is a count line, a pid line and a name line, such as
            // "0000000000\n4242\n<name>\n"; the real count is written by writeCount below.
            const QByteArray content = countField(0) + '\n' + QByteArray::number(::getpid()) + '\n'
                                       + name.toUtf8() + '\n';
            // When the file cannot be written, the class works without a file; fd is back at -1,
            // so the next enter tries again.
            if (::ftruncate(state.fd, 0) != 0 || !writeAllAt(state.fd, content, 0)) {
                FileDescriptor(std::exchange(state.fd, -1)).close();
                ::unlink(path.constData());
            }
        }
    }
    // Writes the count including the entry just added; does nothing when the class has no file.
    writeCount(state);
    // The registration holds the table, so the table outlives every registration.
    registration.table_ = shared_from_this();
    registration.classKey_ = key;
    registration.id_ = id;
    return registration;
}

void RunningTable::leave(const QString& classKey, quint64 id)
{
    std::lock_guard lock(mutex_);
    auto it = classes_.find(classKey);
    if (it == classes_.end())
        return;
    // Removes by id, so an unknown or already removed id changes nothing; the class state and its
    // file stay, with a count that may be 0.
    it->live.removeIf([id](const Local& l) { return l.id == id; });
    writeCount(*it);
}

bool RunningTable::writeCount(ClassState& state)
{
    if (state.fd < 0)
        return false;
    // Overwrites only the fixed-width first field; the pid and name lines stay as written.
    return writeAllAt(state.fd, countField(int(state.live.size())), 0);
}

int RunningTable::localCount(const QString& programmaticId) const
{
    std::lock_guard lock(mutex_);
    return int(classes_.value(classKey(programmaticId)).live.size());
}

std::optional<RunningTable::Found> RunningTable::findLive(const QString& programmaticId)
{
    const QString key = classKey(programmaticId);
    {
        std::lock_guard lock(mutex_);
        auto it = classes_.find(key);
        if (it != classes_.end()) {
            // Searches newest first, skipping entries whose object has died; those stay in the
            // list until revoked.
            for (qsizetype i = it->live.size() - 1; i >= 0; --i) {
                if (ObjectPtr object = it->live[i].object.lock())
                    return Found{::getpid(), it->live[i].name, object};
            }
        }
    }
    // The in-process lock has been released before the folder is scanned.
    if (!usable_)
        return std::nullopt;
    return findInOtherProcesses(key);
}

std::optional<RunningTable::Found> RunningTable::findInOtherProcesses(const QString& key)
{
    const QByteArray dirPath = native(folder_);
    DIR* dir = ::opendir(dirPath.constData());
    if (!dir)
        return std::nullopt;
    const QByteArray prefix = QFile::encodeName(key) + '.';
    const pid_t self = ::getpid();
    std::optional<Found> found;
    while (const dirent* e = ::readdir(dir)) {
        const QByteArray fileName(e->d_name);
        if (!fileName.startsWith(prefix))
            continue;
        bool ok = false;
        const qint64 pid = fileName.mid(prefix.size()).toLongLong(&ok);
        if (!ok || pid <= 0 || pid == self)
            continue;
        const QByteArray path = dirPath + '/' + fileName;
        FileDescriptor fd = FileDescriptor::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
        if (!fd.valid())
            continue;
        // Shared and non-blocking: success means no process holds the exclusive lock.
        if (::flock(fd.get(), LOCK_SH | LOCK_NB) == 0) {
            // Nobody holds it: its process has ended without cleaning up.
            if (isFileAt(fd.get(), path))
                ::unlink(path.constData());
            continue;
        }
        // Any error other than EWOULDBLOCK skips the file without reading it.
        if (errno != EWOULDBLOCK)
            continue;
        char buffer[512];
        // Reads at most 512 bytes, so a longer name is cut off.
        const ssize_t n = ::pread(fd.get(), buffer, sizeof buffer, 0);
        fd.close();
        // Once an instance has been found, the scan goes on only to remove stale files.
        if (n <= 0 || found)
            continue;
        const QList<QByteArray> lines = QByteArray(buffer, n).split('\n');
        // A held file whose count is 0 has no live instance and is passed over; "0000000003" reads
        // as 3.
        if (lines.size() < 3 || lines[0].toInt() <= 0)
            continue;
        // local stays null: the object lives in another process and is known only by its pid and
        // name.
        found = Found{pid, QString::fromUtf8(lines[2]), nullptr};
    }
    ::closedir(dir);
    return found;
}

} // namespace qm::automation
