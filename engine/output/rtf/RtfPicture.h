#pragma once
// A picture as RTF holds it: {\pict ...} with the picture's bytes as hex digits.

#include <QSize>

namespace qm::engine {

class RtfOutput;
struct PictureData;

// {\pict ...\pngblip|\jpegblip hex}
void WritePicture(RtfOutput& out, const PictureData& picture, QSize twips);

} // namespace qm::engine
