#pragma once
// The pieces of the folder scan that the add-folder button and the drop share.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <set>
#include <utility>

namespace qm {

class EventYield;
class MessageBoxes;

// One scan, across the levels GetSubDirectories2016 recurses into: where it yields,
// and every folder (device and inode) already in a collection, so that symbolic
// links that loop back never make a folder be entered twice.
struct FolderScanState {
    explicit FolderScanState(std::function<void()> y) : yield(std::move(y)) {}
    std::function<void()> yield; // never empty
    std::set<std::pair<std::uint64_t, std::uint64_t>> known;
    bool seeded = false;
};

// Appends to folders (each ending in the separator) every qualifying folder below
// them, breadth first, the subfolders of each folder sorted by name (NameOrder.h).
// Reports its own failures through boxes.
void GetSubDirectories2016(QStringList& folders, bool recurse, MessageBoxes& boxes);

// The same with the caller's yield and state.
void GetSubDirectories2016(QStringList& folders, bool recurse, MessageBoxes& boxes,
                           FolderScanState& state);

// The collection entry of a folder: the folder ending in one separator. The root
// "/" already ends in one and stays "/", so its files come out as "/name".
QString FolderEntry(const QString& folder);

// True when the path is the root of the file system (or of a drive).
bool IsRootFolder(const QString& path);

// The attribute set of a folder entry, read from the folder itself (a link to a
// folder counts as a link), not from what its trailing separator resolves to.
int FolderAttributeSet(const QString& folder);

// Whether a listed file goes into the list: it exists as a file and its attribute
// set is not exactly hidden + archive (34). Attributes are read only for files
// that exist; a failure to read them is raised.
bool FileQualifiesForList(const QString& path);

// The attribute sets the scan compares as a whole.
inline constexpr int kHiddenArchive = 34;              // hidden + archive
inline constexpr int kHiddenSystemFolder = 22;         // hidden + system + directory
inline constexpr int kHiddenSystemFolderLink = 1046;   // that + reparse point

} // namespace qm
