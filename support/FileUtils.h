#pragma once
// Routines on files and folders. None shows anything: each returns a plain result,
// absorbs its failures, or raises them to the caller, as noted per routine.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <initializer_list>
#include <QStringList>

namespace qm {

// True when the path names an existing folder (links followed). Never raises.
bool FolderExists(const QString& path);

// True when the path's modification time can be read. Never raises.
bool FileExists(const QString& path);

// True when the path names an existing entry that is not a folder and can be
// opened for a query. Never raises.
bool FileExistsOnDisk(const QString& path);

// Yields to the window system, then deletes the file, also a read-only one. A
// symbolic link is removed itself; permissions are never changed. Folders are
// never removed. Never raises.
void DeleteFileForced(const QString& path);

// Copies source to target, replacing the target, when the source exists and the
// target's folder exists. The copy is readable by its owner only and is never
// written through a symbolic link. Never raises.
void CopyFileChecked(const QString& source, const QString& target);

// Replaces the file's content with the bytes (creating it, owner-only, if needed).
// Never writes through a symbolic link. Raises a failure when the file cannot be
// written.
void WriteStringToFile(const QByteArray& bytes, const QString& path);
// The same with the pieces written one after the other.
void WriteStringToFile(std::initializer_list<QByteArrayView> pieces, const QString& path);

// Writes all bytes to an open descriptor, going on after interruptions. False,
// with errno set, when a write fails.
bool WriteAllBytes(int fd, const char* data, qint64 size);

// Copies from one descriptor to another until the input's end, going on after
// interruptions. The number of bytes copied, or -1 with errno set when a read
// or a write fails; `readFailed` then tells which of the two it was.
qint64 CopyAllBytes(int in, int out, bool& readFailed);

// True when both paths name the same file: the same device and inode when both
// exist (links followed, so a link or a second hard link to a file is that file),
// else the same cleaned absolute path. Never raises.
bool SameFile(const QString& a, const QString& b);

// The names of the files directly in folder whose names match the pattern,
// ignoring case ("*.*" matches every name), hidden files included, folders
// excluded, sorted by name (NameOrder.h); each kept only when FileExistsOnDisk
// holds. A missing folder gives an empty list; other failures of the listing are
// raised.
QStringList ListFiles(const QString& folder, const QString& pattern);

// Attribute bits of a file or folder.
namespace attr {
inline constexpr int ReadOnly = 1;   // the owner has no write permission
inline constexpr int Hidden = 2;     // the name begins with "."
inline constexpr int System = 4;     // never set here
inline constexpr int Directory = 16;
inline constexpr int Archive = 32;   // every regular file
inline constexpr int ReparsePoint = 1024; // a symbolic link
} // namespace attr

// The attribute set of a path. Raises a failure when the path cannot be queried.
int FileAttributeSet(const QString& path);

} // namespace qm
