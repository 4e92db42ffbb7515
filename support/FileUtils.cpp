#include "FileUtils.h"

#include "Failure.h"
#include "FileDescriptor.h"
#include "NameOrder.h"
#include "PathUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm {

namespace {

QByteArray native(const QString& path) { return QFile::encodeName(path); }

bool statPath(const QString& path, struct stat& st)
{
    if (path.isEmpty())
        return false;
    return ::stat(native(path).constData(), &st) == 0;
}

} // namespace

bool WriteAllBytes(int fd, const char* data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(std::min<qint64>(size, 1 << 30)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

qint64 CopyAllBytes(int in, int out, bool& readFailed)
{
    qint64 copied = 0;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        readFailed = n < 0;
        if (n < 0)
            return -1;
        if (n == 0)
            return copied;
        if (!WriteAllBytes(out, buffer, n))
            return -1;
        copied += n;
    }
}

bool FolderExists(const QString& path)
{
    struct stat st;
    return statPath(path, st) && S_ISDIR(st.st_mode);
}

bool FileExists(const QString& path)
{
    struct stat st;
    return statPath(path, st);
}

bool FileExistsOnDisk(const QString& path)
{
    if (path.isEmpty())
        return false;
    // O_PATH asks for no read or write access: a query handle, like the one a
    // file manager takes to show properties. Files we may not read still count.
    const FileDescriptor fd = FileDescriptor::open(native(path), O_PATH);
    if (!fd.valid())
        return false;
    struct stat st;
    return ::fstat(fd.get(), &st) == 0 && !S_ISDIR(st.st_mode);
}

void DeleteFileForced(const QString& path)
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
    if (path.isEmpty())
        return;
    const QByteArray p = native(path);
    struct stat st;
    if (::lstat(p.constData(), &st) != 0 || S_ISDIR(st.st_mode))
        return;
    // Removing a name needs no write permission on the file itself here, so a
    // read-only file goes as any other. Permissions are never changed: through a
    // symbolic link that would open up a file somewhere else.
    ::unlink(p.constData());
}

void CopyFileChecked(const QString& source, const QString& target)
{
    if (source.trimmed().isEmpty() || target.trimmed().isEmpty())
        return;
    const QString s = CollapseBackslashes(source);
    const QString t = CollapseBackslashes(target);
    if (!FileExistsOnDisk(s) || !FolderExists(GetFolderPath(t)))
        return;
    // Without blocking, and only a regular file: a pipe or a device in the source's
    // place would hang the copy or never end it.
    const FileDescriptor in = FileDescriptor::open(native(s), O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (!in.valid())
        return;
    struct stat sourceInfo;
    if (::fstat(in.get(), &sourceInfo) != 0 || !S_ISREG(sourceInfo.st_mode))
        return;
    const FileDescriptor out = FileDescriptor::open(native(t), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600);
    if (!out.valid())
        return;
    ::fchmod(out.get(), 0600);
    bool readFailed = false;
    CopyAllBytes(in.get(), out.get(), readFailed); // a copy that stops half-way stays as it is
}

void WriteStringToFile(const QByteArray& bytes, const QString& path)
{
    WriteStringToFile({QByteArrayView(bytes)}, path);
}

void WriteStringToFile(std::initializer_list<QByteArrayView> pieces, const QString& path)
{
    if (path.isEmpty())
        raise(err::FileNotFound);
    // Written over the old content and then cut to length, rather than emptied
    // first: emptying a file makes the file system write it out (and discard the
    // freed blocks) at once, which made every conversion wait for the disk.
    FileDescriptor fd = FileDescriptor::open(native(path), O_WRONLY | O_CREAT | O_NOFOLLOW, 0600);
    if (!fd.valid())
        raiseErrno(errno, path);
    qint64 size = 0;
    bool written = true;
    for (const QByteArrayView piece : pieces) {
        written = written && WriteAllBytes(fd.get(), piece.data(), piece.size());
        size += piece.size();
    }
    if (!written || ::ftruncate(fd.get(), off_t(size)) != 0)
        raiseErrno(errno, path); // the descriptor's close keeps errno as it was
    if (!fd.closeChecked())
        raiseErrno(errno, path);
}

bool SameFile(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    struct stat sa, sb;
    const bool ea = ::stat(native(a).constData(), &sa) == 0;
    const bool eb = ::stat(native(b).constData(), &sb) == 0;
    if (ea && eb)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    if (ea != eb)
        return false;
    return QDir::cleanPath(QFileInfo(a).absoluteFilePath()) ==
           QDir::cleanPath(QFileInfo(b).absoluteFilePath());
}

QStringList ListFiles(const QString& folder, const QString& pattern)
{
    QString dir = folder;
    if (!dir.endsWith(kSeparator))
        dir += kSeparator;
    QStringList names;
    names.reserve(100);
    DIR* d = ::opendir(native(dir).constData());
    if (!d) {
        if (errno == ENOENT || errno == ENOTDIR)
            return names;
        raiseErrno(errno, folder);
    }
    const bool everything = pattern == QLatin1String("*.*") || pattern == QLatin1String("*");
    const QByteArray pat = native(pattern);
    while (dirent* e = ::readdir(d)) {
        const char* name = e->d_name;
        if (e->d_type == DT_DIR)
            continue;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        if (!everything && ::fnmatch(pat.constData(), name, FNM_CASEFOLD) != 0)
            continue;
        const QString n = QFile::decodeName(name);
        if (FileExistsOnDisk(dir + n))
            names.append(n);
    }
    ::closedir(d);
    SortLikeListing(names);
    return names;
}

int FileAttributeSet(const QString& path)
{
    if (path.isEmpty())
        raise(err::FileNotFound);
    // A trailing separator would make the query follow a link; the set describes
    // the entry itself.
    QString name = path;
    while (name.size() > 1 && name.endsWith(kSeparator))
        name.chop(1);
    const QByteArray p = native(name);
    struct stat lst;
    if (::lstat(p.constData(), &lst) != 0)
        raiseErrno(errno, path);
    int set = 0;
    struct stat st = lst;
    if (S_ISLNK(lst.st_mode)) {
        set |= attr::ReparsePoint;
        if (::stat(p.constData(), &st) != 0)
            st = lst; // a dangling link: only the link itself
    }
    if (!(st.st_mode & S_IWUSR))
        set |= attr::ReadOnly;
    if (GetFileName(name).startsWith(QLatin1Char('.')))
        set |= attr::Hidden;
    if (S_ISDIR(st.st_mode))
        set |= attr::Directory;
    else if (S_ISREG(st.st_mode))
        set |= attr::Archive;
    return set;
}

} // namespace qm
