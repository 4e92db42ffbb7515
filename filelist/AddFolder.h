#pragma once
// Adding every file of one extension in a folder tree ("Add All EML File(s) In
// Folder"), and the folder scan it shares with drag and drop.

#include <QString>
#include <QStringList>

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

// Steps 110 to 128 of the add-folder operation: appends every qualifying file of
// the extension in the folder tree below `chosen` to the list, in the order of
// the scan. quillmere-convert's --recursive goes through here too, so the window
// and the converter never disagree about which files a folder holds.
void AddFolderFiles(GuardedSteps& op, const QString& chosen, const QString& extension, FileList& list,
                    MessageBoxes& boxes, EventYield& yield);

// The click handler of PushButton4, with its numbered steps.
void PushButton4_Click(AddFolderContext& context);

} // namespace qm
