#pragma once
#include "support/FolderBrowser.h"

namespace qm {

// The folder browser shown with QFileDialog: only folders, opened on the start folder.
class QtFolderBrowser : public FolderBrowser {
public:
    QString BrowseForFolder(QWidget* owner, const QString& prompt,
                            const QString& startFolder) override;

    // The chosen folder as callers get it: no separator at its end except for
    // the root; empty stays empty.
    static QString browserPath(const QString& chosen);
};

} // namespace qm
