#pragma once
// "Start Converting": the batch over the file list, with its preconditions, the
// progress display and a report for every failing step. Runs on the window's
// thread and yields to the window system at fixed points, so the window stays
// usable: entries can be added and reordered during a run, and the destination
// is read afresh for every entry.

#include "engine/automation/ClassRegistry.h"

#include <QString>

#include <functional>

namespace qm {

class FileList;
class MessageBoxes;
class WindowPointer;

// The output destination controls, read when the run needs them.
class OutputDestination {
public:
    virtual ~OutputDestination() = default;
    virtual bool Option1Selected() const = 0; // "Save results to this folder:"
    virtual bool Option2Selected() const = 0; // "Save results in folder of original file"
    virtual QString FolderText() const = 0;   // Text1
};

// The progress bar: its position on the 0 to 100 scale and its text.
class ProgressDisplay {
public:
    virtual ~ProgressDisplay() = default;
    virtual void setPosition(double percent) = 0; // unrounded
    virtual void setText(const QString& text) = 0;
};

struct ConversionRunContext {
    FileList& list;
    const OutputDestination& destination;
    ProgressDisplay& progress;
    WindowPointer& pointer;
    MessageBoxes& boxes;
    const automation::ClassRegistry& registry;
    QString temporaryFolder;
    std::function<void()> yield;         // processes pending window events
    std::function<bool()> windowClosed;  // true once the window is gone: the run is abandoned
    bool& ConversionBusy;                // kept by the window for its whole life
    // The program whose processes read Outlook archives (ArchiveProcess.h);
    // empty: this process reads them.
    QString archiveReaderProgram = {};
};

// The click handler of PushButton2.
void PushButton2_Click(ConversionRunContext& context);

// Steps 130 to 136: the output path of an entry under the destination as it is
// now (for a mailbox, the folder of its documents); outputPath keeps its value
// when no option is selected.
void ChooseOutputPath(class GuardedSteps& run, const QString& entryPath,
                      const OutputDestination& destination, QString& outputPath, bool mailbox = false);

inline constexpr char16_t kNoFilesAdded[] = u"No files added.";
inline constexpr char16_t kFolderDoesNotExist[] = u"Folder does not exist. Please select another folder.";
inline constexpr char16_t kDone[] = u"Done.";
// %1: the folder. Shown once, before any entry, instead of two failures per entry.
inline constexpr char16_t kTemporaryFolderUnusable[] =
    u"The folder for temporary copies does not exist or cannot be written:\r%1\r\r"
    u"Set the environment variable TEMP to a folder you can write, or leave it unset.";
inline constexpr char16_t kProgressBarIdleText[] = u"Progress Bar";
inline constexpr char16_t kProcessingPrefix[] = u"Processing: ";

} // namespace qm
