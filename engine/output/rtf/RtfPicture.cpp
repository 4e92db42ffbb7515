/*
 * Writes one picture as an RTF {\pict} group. The group holds a scale of 100%, the image's size in
 * pixels, the target size in twips, and the blip kind (JPEG data as jpegblip, anything else as
 * pngblip), followed by the encoded bytes as hex.
 */
#include "RtfPicture.h"

#include "RtfOutput.h"
#include "engine/output/Pictures.h"

namespace qm::engine {

void WritePicture(RtfOutput& out, const PictureData& picture, QSize twips)
{
    out.open();
    out.word("pict");
    out.word("picscalex", 100);
    out.word("picscaley", 100);
    out.word("picw", picture.pixels.width());
    out.word("pich", picture.pixels.height());
    out.word("picwgoal", twips.width());
    out.word("pichgoal", twips.height());
    out.word(picture.kind == PictureData::Jpeg ? "jpegblip" : "pngblip");
    out.hex(picture.bytes);
    out.close();
}

} // namespace qm::engine
