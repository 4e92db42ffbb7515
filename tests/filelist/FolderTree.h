#pragma once
// Builds folder trees for the scan tests in a temporary folder, with POSIX calls so
// that names can hold any bytes.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>
#include <fcntl.h>
#include <ftw.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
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

// Lets permission checks apply to this process while it lives, also when the tests
// run as root: the overriding capabilities are taken out of the effective set and
// put back afterwards.
class PermissionChecks {
public:
    PermissionChecks()
    {
        if (::geteuid() != 0) {
            apply_ = true;
            return;
        }
        if (::syscall(SYS_capget, &header_, saved_) != 0)
            return;
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        apply_ = ::syscall(SYS_capset, &header_, reduced) == 0;
        restore_ = apply_;
    }
    ~PermissionChecks()
    {
        if (restore_)
            ::syscall(SYS_capset, &header_, saved_);
    }
    PermissionChecks(const PermissionChecks&) = delete;
    PermissionChecks& operator=(const PermissionChecks&) = delete;

    // False when an unreadable folder cannot be made for this process.
    bool apply() const { return apply_; }

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
    bool apply_ = false;
    bool restore_ = false;
};

} // namespace qm::test
