#pragma once
#include "support/FileDialogs.h"

namespace qm {

// The open-file dialog shown with QFileDialog.
class QtFileDialogs : public FileDialogs {
protected:
    QStringList chooseFiles(QWidget* owner, const OpenFileDialog& dialog) override;
};

} // namespace qm
