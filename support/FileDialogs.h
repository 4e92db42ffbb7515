#pragma once
// The open-file dialog (the window's CommonDialog1). The handler fills in the
// properties, shows it, and gets back one text: empty when the user cancelled,
// the full path for one chosen file, or for several the folder followed by each
// name, all separated by NUL characters.

#include <QString>
#include <QStringList>

class QWidget;

namespace qm {

// Flag bits of the dialog.
namespace ofn {
inline constexpr int ReadOnly = 1;
inline constexpr int AllowMultiSelect = 512;
inline constexpr int Explorer = 524288;
inline constexpr int LongNames = 2097152;
} // namespace ofn

// The dialog's properties.
struct OpenFileDialog {
    QString FileName;
    int Flags = 0;
    QString DialogTitle;
    QString Filter;      // "description|pattern|description|pattern|..."
    int MaxFileSize = 260; // room for the returned text, its terminating NUL included
};

class FileDialogs {
public:
    virtual ~FileDialogs() = default;

    // Shows the dialog and returns its text as described above. Raises failure
    // 20476 (buffer too small) when the text does not fit into MaxFileSize
    // units, counted as UTF-8 bytes with the terminating NUL.
    QString ShowOpen(QWidget* owner, const OpenFileDialog& dialog);

    // The dialog's text for the chosen paths (all in one folder).
    static QString selectionText(const QStringList& paths);

    // The filter as the Qt dialog takes it: "EML Files (*.eml)|*.eml|" gives
    // "EML Files (*.eml)".
    static QStringList qtNameFilters(const QString& filter);

protected:
    // The full paths the user chose, in the dialog's order; empty on cancel.
    virtual QStringList chooseFiles(QWidget* owner, const OpenFileDialog& dialog) = 0;
};

} // namespace qm
