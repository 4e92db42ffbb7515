#pragma once
// The product icon, drawn in code: a sheet of paper with a folded corner and a
// quill's envelope flap, in the four sizes the window and the desktop use.

#include <QIcon>
#include <QImage>

namespace qm {

inline constexpr int kProductIconSizes[] = {32, 48, 128, 256};

// The icon drawn at one size (square, with transparency).
QImage DrawProductIcon(int size);

// All four sizes in one icon.
QIcon ProductIcon();

} // namespace qm
