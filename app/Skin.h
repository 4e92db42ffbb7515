#pragma once
// The optional skin: a Qt style sheet in "x/o.cjs" beside the program. Without
// that file the window keeps its own look.

#include <QString>

class QWidget;

namespace qm {

// The skin file's path for a program folder.
QString SkinFilePath(const QString& programFolder);

// When the skin file is there (a hidden file does not count): gives the window
// and its option buttons, check boxes, frames and labels the desktop's
// button-face colour as their background, with the desktop's text colour for it,
// gives the push buttons that palette too (the skin draws them), then applies
// the style sheet. Failures pass to the caller.
void ApplySkin(QWidget& window, const QString& programFolder);

} // namespace qm
