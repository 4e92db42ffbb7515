#pragma once
// Adding every file of one extension in a folder tree ("Add All EML File(s) In
// Folder"), and the folder scan it shares with drag and drop.

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace qm {

class EventYield;
class FileList;
class GuardedSteps;
class FolderBrowser;
class InputBoxes;
class MessageBoxes;
class SettingsStore;
class WindowPointer;
struct FailureReport;

// What the folder scan tells its caller as it goes; every member may be empty.
struct FolderScanHooks {
    std::function<void(const QString& path)> found;       // each qualifying file, as it is found
    std::function<void()> yield;                          // called now and then during a long scan
    std::function<void(const FailureReport& report)> failed; // a step that failed; the scan goes on
};

// Every file of the extension in the folder tree below `chosen`, in the order of
// the scan, by the rules of "Add All EML File(s) In Folder": hidden files,
// names beginning with "~" and unusable names are left out, and no folder is
// entered twice. The window's button and quillmere-convert --recursive both
// call it, so they never disagree about which files a folder holds. Failures
// come with the steps and location texts the window's reports show.
void ScanFolderTree(const QString& chosen, const QString& extension, const FolderScanHooks& hooks);

// What the add-folder operation works with; the main window passes its own.
struct AddFolderContext {
    FileList& list;
    MessageBoxes& boxes;
    InputBoxes& input;
    FolderBrowser& browser;
    SettingsStore& settings;
    WindowPointer& pointer;
    QWidget* owner = nullptr;
};

// Steps 110 to 128 of the add-folder operation: the scan above, each file
// appended to the list as it is found, each failure reported in its box.
void AddFolderFiles(const QString& chosen, const QString& extension, FileList& list, MessageBoxes& boxes,
                    EventYield& yield);

// The click handler of PushButton4, with its numbered steps.
void PushButton4_Click(AddFolderContext& context);

} // namespace qm
