#pragma once
// Builds folder trees for the scan tests in a temporary folder, with POSIX calls so
// that names can hold any bytes.

#include "tests/common/PermissionChecks.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm::test {

class FolderTree {
public:
    FolderTree() { root_ = QFile::encodeName(dir_.path()); }
    ~FolderTree()
    {
        // Folders made unreadable must be readable again to be removed.
        for (const QByteArray& p : locked_)
            ::chmod(p.constData(), 0700);
        // Names that are not valid UTF-8 cannot be removed through QString paths.
        ::nftw(root_.constData(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    }

    bool isValid() const { return dir_.isValid(); }
    QString path() const { return dir_.path(); }
    // The path of a relative name, as text.
    QString path(const QByteArray& relative) const
    {
        return QFile::decodeName(root_ + '/' + relative);
    }

    void folder(const QByteArray& relative) const { ::mkdir(abs(relative).constData(), 0755); }
    void file(const QByteArray& relative, mode_t mode = 0644) const
    {
        const int fd = ::open(abs(relative).constData(), O_WRONLY | O_CREAT | O_TRUNC, mode);
        if (fd >= 0) {
            (void)!::write(fd, "x", 1);
            ::close(fd);
        }
        ::chmod(abs(relative).constData(), mode);
    }
    void link(const QByteArray& relative, const QByteArray& target) const
    {
        (void)!::symlink(target.constData(), abs(relative).constData());
    }
    void lock(const QByteArray& relative)
    {
        locked_.append(abs(relative));
        ::chmod(abs(relative).constData(), 0);
    }

private:
    static int removeEntry(const char* path, const struct stat*, int, struct FTW*)
    {
        ::remove(path);
        return 0;
    }

    QByteArray abs(const QByteArray& relative) const { return root_ + '/' + relative; }

    QTemporaryDir dir_;
    QByteArray root_;
    QList<QByteArray> locked_;
};

} // namespace qm::test
