#pragma once
// The window's colours. The design fixes the backgrounds (the window, its frames
// and push buttons white, the list and the text box white too) but took the text
// colours from the desktop, whose text was dark where the design was made. Under a
// dark desktop that gave white text on white. Here every colour the design fixes
// comes with the text colour that belongs to it; selection and focus colours
// follow the desktop as long as they stay readable.

#include <QColor>
#include <QPalette>

namespace qm {

// The contrast ratio of two colours as the web's accessibility guidelines define
// it, from 1 (the same) to 21 (black and white). Normal text needs 4.5.
double ContrastRatio(QColor a, QColor b);
inline constexpr double kReadableContrast = 4.5;

// The design's palette: white surfaces with black text, the desktop's selection
// colours made readable where they are not.
QPalette DesignPalette(const QPalette& desktop);

// The palette of the surfaces a skin paints in the desktop's button-face colour
// (the window, its frames and option buttons): the desktop's own palette, with
// that face as background and the desktop's text for it, so background and text
// never come half from the design and half from the desktop.
QPalette SkinSurfacePalette(const QPalette& desktop);

} // namespace qm
