#pragma once
#include <QString>

class QWidget;

namespace qm {

// The folder browser: opens on startFolder, shows prompt, lets only folders be
// chosen. Returns the chosen folder without a trailing separator (except for the
// root), or the empty text when the user cancelled.
class FolderBrowser {
public:
    virtual ~FolderBrowser() = default;
    virtual QString BrowseForFolder(QWidget* owner, const QString& prompt,
                                    const QString& startFolder) = 0;
};

} // namespace qm
