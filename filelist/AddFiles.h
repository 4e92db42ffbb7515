#pragma once
// "Add EML File(s)": the user picks files in the open-file dialog and they are
// appended to the list.

#include <QString>

class QWidget;

namespace qm {

class FileDialogs;
class FileList;
class MessageBoxes;
struct OpenFileDialog;

// The text of the box shown when the chosen names do not fit the dialog's room.
QString TooManyFilesText();

// The filter and title the dialog gets before every showing.
inline constexpr char16_t kAddFilesTitle[] = u"Add File(s) - Hold Ctrl to select multiple files";
inline constexpr char16_t kAddFilesFilter[] = u"EML Files (*.eml)|*.eml|";
// Room the window's dialog has for the returned names.
inline constexpr int kAddFilesMaxFileSize = 30000;

struct AddFilesContext {
    FileList& list;
    FileDialogs& dialogs;
    OpenFileDialog& commonDialog; // the window's CommonDialog1
    MessageBoxes& boxes;
    QWidget* owner = nullptr;
};

// The click handler of PushButton1, with its numbered steps.
void PushButton1_Click(AddFilesContext& context);

} // namespace qm
