// The folder scan behind "Add All EML File(s) In Folder" and the drop of a folder.
// Step numbers are what failure reports show.

#include "AddFolder.h"
#include "EventYield.h"
#include "FileListLog.h"
#include "FolderScan.h"
#include "UnusableChars.h"

#include "support/ApplicationError.h"
#include "support/Failure.h"
#include "support/FileUtils.h"
#include "support/GuardedSteps.h"
#include "support/NameOrder.h"
#include "support/PathUtils.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <vector>

namespace qm {

namespace {

struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

DirHandle openFolder(const QString& folder)
{
    DIR* d = ::opendir(QFile::encodeName(folder).constData());
    if (!d)
        raiseErrno(errno, folder);
    return DirHandle(d);
}

// The next entry of the folder that is itself a folder (a link to a folder counts),
// with what it resolves to in st; nullptr at the end. Raises when reading fails.
const dirent* nextSubfolder(DIR* dir, const QString& folder, struct stat& st)
{
    for (;;) {
        errno = 0;
        const dirent* e = ::readdir(dir);
        if (!e) {
            if (errno != 0)
                raiseErrno(errno, folder);
            return nullptr;
        }
        const unsigned char type = e->d_type;
        if (type != DT_DIR && type != DT_LNK && type != DT_UNKNOWN)
            continue;
        if (::fstatat(::dirfd(dir), e->d_name, &st, 0) != 0 || !S_ISDIR(st.st_mode))
            continue; // a link to a file, or a link that leads nowhere
        return e;
    }
}

// A subfolder entry: its name as the file system stores it, as text, and what it
// resolves to.
struct Subfolder {
    QByteArray bytes;
    QString name;
    struct stat st;
};

// Reads the subfolder entries of an open folder into entries, sorted by name,
// yielding to the window system as it goes. A failure ends the reading and is
// returned; the entries read before it are kept.
std::optional<Failure> readSubfolders(DIR* dir, const QString& folder,
                                      std::vector<Subfolder>& entries, const std::function<void()>& yield)
{
    std::optional<Failure> failure;
    try {
        struct stat st;
        while (const dirent* e = nextSubfolder(dir, folder, st)) {
            yield();
            entries.push_back({QByteArray(e->d_name), QFile::decodeName(e->d_name), st});
        }
    } catch (const Failure& f) {
        qCDebug(lcFileList) << "Reading the subfolders of" << folder << "stopped after" << entries.size()
                            << "of them:" << f.description;
        failure = f;
    }
    std::sort(entries.begin(), entries.end(), [](const Subfolder& a, const Subfolder& b) {
        return NameBefore(a.name, b.name);
    });
    return failure;
}

std::pair<std::uint64_t, std::uint64_t> identity(const struct stat& st)
{
    return {std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)};
}

bool isDotOrDotDot(const QString& name)
{
    return name == QLatin1String(".") || name == QLatin1String("..");
}

// The folders the caller starts with are in the collection already.
void seed(const QStringList& folders, FolderScanState& state)
{
    state.seeded = true;
    for (const QString& f : folders) {
        struct stat st;
        if (::stat(QFile::encodeName(f).constData(), &st) == 0)
            state.known.insert(identity(st));
    }
}

} // namespace

QString FolderEntry(const QString& folder)
{
    return folder.endsWith(kSeparator) ? folder : folder + kSeparator;
}

bool IsRootFolder(const QString& path)
{
    qsizetype n = path.size();
    while (n > 0 && path.at(n - 1) == kSeparator)
        --n;
    if (n == 0)
        return !path.isEmpty();
#ifdef Q_OS_WIN
    return n == 2 && path.at(1) == QLatin1Char(':') && n < path.size();
#else
    return false;
#endif
}

int FolderAttributeSet(const QString& folder)
{
    if (IsRootFolder(folder))
        return FileAttributeSet(folder);
    QString path = folder;
    while (path.endsWith(kSeparator))
        path.chop(1);
    return FileAttributeSet(path);
}

bool FileQualifiesForList(const QString& path)
{
    return FileExistsOnDisk(path) && FileAttributeSet(path) != kHiddenArchive;
}

void GetSubDirectories2016(QStringList& folders, bool recurse, MessageBoxes& boxes)
{
    EventYield yield;
    FolderScanState state([&] { yield(); });
    GetSubDirectories2016(folders, recurse, boxes, state);
}

void GetSubDirectories2016(QStringList& folders, bool recurse, MessageBoxes& boxes,
                           FolderScanState& state)
{
    if (!state.seeded)
        seed(folders, state);

    GuardedSteps op(boxes, QString::fromUtf16(location::GetSubDirectories2016));
    // While the subfolders are listed a quieter guard is in force: it reports
    // nothing and ends the look at the current folder; folders that cannot be read
    // (70, 76) are also dropped from the collection.
    bool quietSpan = false;
    std::optional<Failure> quietFailure;
    op.setInterceptor([&](const Failure& failure, int) {
        if (!quietSpan)
            return GuardedSteps::Decision::Report;
        if (!quietFailure)
            quietFailure = failure;
        return GuardedSteps::Decision::Ignore;
    });
    const auto quietlyFailed = [&] { return quietFailure.has_value(); };

    QStringList found;
    op.step(100, [] {}); // the file system is reached through plain calls: nothing to obtain
    op.step(102, [&] { found.clear(); });

    QString current; // the folder being looked at; the guard acts on it
    const auto lookAt = [&](const QString& F) {
        if (op.test(106, [&] { return !FolderExists(F); }))
            return;
        if (op.test(108, [&] { return QFile::encodeName(F).size() >= PATH_MAX; }))
            return;
        int attributes = 0;
        bool root = false;
        if (!op.step(110, [&] {
                root = IsRootFolder(F);
                attributes = FolderAttributeSet(F);
            }) && quietlyFailed())
            return;
        if (!op.step(112, [&] { state.yield(); }) && quietlyFailed())
            return;
        if (op.test(114, [&] {
                return !(root || (attributes != kHiddenSystemFolder
                                  && attributes != kHiddenSystemFolderLink));
            }))
            return;

        quietSpan = true;
        DirHandle dir;
        if (!op.step(116, [&] { dir = openFolder(F); }))
            return;
        // The whole listing is read and sorted before its entries are looked at. A
        // failure while reading ends the look once the entries before it are done.
        std::vector<Subfolder> entries;
        std::optional<Failure> readFailure;
        if (!op.step(116, [&] { readFailure = readSubfolders(dir.get(), F, entries, state.yield); }))
            return;
        dir.reset();
        for (const Subfolder& entry : entries) {
            if (!op.step(118, [&] { state.yield(); }))
                return;
            QString name;
            if (!op.step(120, [&] { name = entry.name; }))
                return;
            if (op.test(122, [&] { return entry.bytes.size() > NAME_MAX; })) {
                if (quietlyFailed())
                    return;
                continue;
            }
            // A name whose bytes do not come back from the text (a leading byte-order
            // mark, say) could not be used to reach the folder either.
            if (op.test(124, [&] {
                    return HasUnusableChars(name) || QFile::encodeName(name) != entry.bytes;
                })) {
                if (quietlyFailed())
                    return;
                continue;
            }
            if (op.test(126, [&] { return isDotOrDotDot(name); })) {
                if (quietlyFailed())
                    return;
                continue;
            }
            QString child;
            if (!op.step(128, [&] { child = F + name; }))
                return;
            // A folder reached a second time (a link looping back, or two links
            // to one folder) is not collected again.
            if (!op.step(130, [&] {
                    if (state.known.insert(identity(entry.st)).second)
                        found.append(child + kSeparator);
                }))
                return;
        } // 132
        if (readFailure)
            op.step(116, [&] { raise(*readFailure); });
    };

    // What the quiet guard does once a failure has ended the look at the current
    // folder. Returns how far the loop index moves back (1 when an entry at or
    // before the current one was removed).
    const auto endQuietly = [&](qsizetype index) -> qsizetype {
        const int number = quietFailure->number;
        quietFailure.reset();
        if (number == err::PermissionDenied || number == err::PathNotFound) {
            const qsizetype at = folders.indexOf(current);
            if (at >= 0) {
                folders.removeAt(at);
                return at <= index ? 1 : 0;
            }
        }
        return 0;
    };

    for (qsizetype i = 0; i < folders.size(); ++i) { // 104
        current = folders.at(i);
        lookAt(current);
        if (quietlyFailed())
            i -= endQuietly(i);
    }

    op.step(146, [&] {
        if (recurse && !found.isEmpty())
            GetSubDirectories2016(found, true, boxes, state);
    });
    if (quietlyFailed())
        endQuietly(folders.size());
    quietSpan = false;

    for (const QString& G : std::as_const(found)) { // 148
        if (!op.test(150, [&] { return FolderExists(G); }))
            continue;
        op.step(152, [&] { state.yield(); });
        if (op.test(154, [&] {
                if (IsRootFolder(G))
                    return true;
                const int attributes = FolderAttributeSet(G);
                return attributes != kHiddenSystemFolder && attributes != kHiddenSystemFolderLink;
            }))
            op.step(156, [&] { folders.append(G); });
    }
}

} // namespace qm
