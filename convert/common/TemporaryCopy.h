#pragma once
// The temporary copy of one message: the file the preparation rewrites and the
// document engine opens, "<temporary folder>/<base name>.mht".
//
// Two runs of the same user (two windows, a window and quillmere-convert) use the
// same names. The file is locked from the moment it is taken until it is
// released, and a run that finds the name locked by another live process takes
// another one ("<base name>~2.mht", "~3", ...), so no run ever writes, empties or
// reads a copy that another one is using. A name that is the input itself, that
// is not a plain file of this user, or that has other hard links is passed over
// in the same way: taking a name must never change anything but our own copy.

#include "support/Failure.h"
#include "support/FileDescriptor.h"

#include <QString>

#include <functional>
#include <optional>

namespace qm {

class TemporaryCopy {
public:
    TemporaryCopy() = default;
    ~TemporaryCopy();
    TemporaryCopy(const TemporaryCopy&) = delete;
    TemporaryCopy& operator=(const TemporaryCopy&) = delete;

    // Takes the path, or the first free name after it, and locks it; the old
    // content is replaced by CopyFrom. Raises a failure when no name can be taken (the folder is
    // missing, say); the same failure is raised again by CopyFrom.
    void Take(const QString& path, const QString& inputPath);

    // Copies the input message into the taken file. Only a regular file is
    // read, and without blocking. Raises a failure with the reason when the
    // input cannot be read or the copy cannot be written.
    void CopyFrom(const QString& inputPath);
    // The same from a message's bytes (a message of a mailbox).
    void CopyFromBytes(const QByteArray& bytes);
    // The same from what `write` writes to the file's descriptor (a message
    // made into MIME on the way). A failure it raises leaves an empty file.
    void CopyWith(const std::function<void(int fd)>& write);

    // The path taken; before a successful Take, the path asked for.
    const QString& path() const { return path_; }
    bool taken() const { return fd_.valid(); }

    // Unlocks and closes the file; the copy stays where it is.
    void Release();

    // Removes the copy (while it is still locked, so no other run can be using
    // that name), then releases it.
    void Remove();

private:
    FileDescriptor fd_;
    QString path_;
    std::optional<Failure> takeFailure_;
};

// The name tried after `path` for the n-th time (n = 2, 3, ...): "a.mht" gives
// "a~2.mht"; a name without extension gets the suffix at its end.
QString AlternativeTemporaryName(const QString& path, int n);

} // namespace qm
