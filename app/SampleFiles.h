#pragma once
// The sample messages that lie beside the program in "Samples". Which files count
// as samples is decided once, at the first start: their full paths are recorded,
// enciphered, in the setting "Snapshot". Loading later uses that record: files
// added to the folder afterwards are never loaded, recorded files that have gone
// are skipped.

#include <QString>
#include <QUrl>

#include <functional>

namespace qm {

class FileList;
class MessageBoxes;
class SettingsStore;

inline constexpr char16_t kSnapshotKey[] = u"Snapshot";
inline constexpr char16_t kSamplesFolderName[] = u"Samples";
inline constexpr char16_t kOpenSampleFolderQuestion[] =
    u"Would you like this software to open the folder where these sample files are stored "
    u"(so that you can view them before working with them)?";

struct SampleServices {
    SettingsStore& settings;
    QString programFolder;
    std::function<void()> yield;                // during the cipher
    std::function<void(const QUrl&)> openUrl;   // shows a folder in the file manager
};

// The sample folder: the program folder followed by "/Samples".
QString SampleFolder(const QString& programFolder);

// Records the files now in the sample folder (sorted by name) in the setting.
// Failures pass to the caller.
void TakeSampleSnapshot(const SampleServices& services);

// Appends every recorded sample that exists and is not listed yet, then offers to
// open the sample folder. Failures pass to the caller.
void LoadSampleFiles(FileList& list, MessageBoxes& boxes, const SampleServices& services);

} // namespace qm
