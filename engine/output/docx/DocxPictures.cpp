/*
 * Writes each picture as inline DrawingML inside a run and collects the picture files for the
 * package. A picture is looked up in the PictureCache by name. The first time a cached picture is
 * shown, it gets a part name and an image relationship of the document, and later showings reuse
 * both. pack() adds each part once, in first-shown order, so it must come after write() has seen
 * every picture.
 */
#include "DocxPictures.h"

#include "DocxPackage.h"
#include "DocxRelationships.h"
#include "DocxXml.h"

#include <QTextFormat>

namespace qm::engine {

using namespace Qt::StringLiterals;

namespace {

// A point is 20 twips and 12700 EMUs, so one twip is 635 EMUs.
constexpr int EmuPerTwip = 635;

} // namespace

bool DocxPictures::write(DocxXml& x, const QTextImageFormat& image, int maxWidth)
{
    const int index = m_cache.indexOf(image.name());
    const PictureData& picture = m_cache[index];
    // A picture that cannot be read gets no part, no relationship and no drawing id.
    if (picture.kind == PictureData::None)
        return false;
    int part = m_partIndex.value(index, -1);
    if (part < 0) {
        // Names count from one: the first picture shown becomes media/image1.png or .jpeg, the
        // next image2, and so on.
        part = int(m_parts.size());
        const QString name = u"media/image"_s + QString::number(part + 1) +
                             (picture.kind == PictureData::Jpeg ? u".jpeg"_s : u".png"_s);
        m_parts.append({index, name, m_relationships.add(docx::RelationshipTypes + u"image"_s, name)});
        m_partIndex.insert(index, part);
    }
    const QString alt = image.property(QTextFormat::ImageAltText).toString();
    // The twip size, capped at maxWidth, becomes EMUs in 64 bits: 1440 twips gives 914400 EMUs.
    const QSize twips = PictureSizeTwips(image, picture.pixels, maxWidth);
    const qint64 cx = qint64(twips.width()) * EmuPerTwip;
    const qint64 cy = qint64(twips.height()) * EmuPerTwip;
    // Ids count up from 1 over every picture shown, and docPr and cNvPr share the same id and
    // name.
    const int id = ++m_drawings;
    const QString pictureName = u"Picture "_s + QString::number(id);

    x.start(u"w:r"_s);
    x.start(u"w:drawing"_s);
    x.start(u"wp:inline"_s);
    for (const QString& side : {u"distT"_s, u"distB"_s, u"distL"_s, u"distR"_s})
        x.attr(side, 0);
    x.empty(u"wp:extent"_s);
    x.attr(u"cx"_s, cx);
    x.attr(u"cy"_s, cy);
    x.empty(u"wp:docPr"_s);
    x.attr(u"id"_s, id);
    x.attr(u"name"_s, pictureName);
    if (!alt.isEmpty())
        x.attr(u"descr"_s, alt);
    x.start(u"wp:cNvGraphicFramePr"_s);
    x.empty(u"a:graphicFrameLocks"_s);
    x.attr(u"noChangeAspect"_s, 1);
    x.end();
    x.start(u"a:graphic"_s);
    x.start(u"a:graphicData"_s);
    x.attr(u"uri"_s, u"http://schemas.openxmlformats.org/drawingml/2006/picture"_s);
    x.start(u"pic:pic"_s);
    x.start(u"pic:nvPicPr"_s);
    x.empty(u"pic:cNvPr"_s);
    x.attr(u"id"_s, id);
    x.attr(u"name"_s, pictureName);
    if (!alt.isEmpty())
        x.attr(u"descr"_s, alt);
    x.empty(u"pic:cNvPicPr"_s);
    x.end(); // nvPicPr
    x.start(u"pic:blipFill"_s);
    x.empty(u"a:blip"_s);
    // r:embed names the relationship, not the file; the relationship's target is the media name.
    x.attr(u"r:embed"_s, m_parts[part].relationship);
    x.start(u"a:stretch"_s);
    x.empty(u"a:fillRect"_s);
    x.end();
    x.end(); // blipFill
    x.start(u"pic:spPr"_s);
    x.start(u"a:xfrm"_s);
    x.empty(u"a:off"_s);
    x.attr(u"x"_s, 0);
    x.attr(u"y"_s, 0);
    x.empty(u"a:ext"_s);
    x.attr(u"cx"_s, cx);
    x.attr(u"cy"_s, cy);
    x.end(); // xfrm
    x.start(u"a:prstGeom"_s);
    x.attr(u"prst"_s, u"rect"_s);
    x.empty(u"a:avLst"_s);
    x.end();
    x.end(); // spPr
    x.end(); // pic
    x.end(); // graphicData
    x.end(); // graphic
    x.end(); // inline
    x.end(); // drawing
    x.end(); // r
    return true;
}

// Part names are relative to word/, where the document's relationships resolve them, so the
// archive path adds that prefix.
void DocxPictures::pack(DocxPackage& package) const
{
    for (const Part& part : m_parts)
        package.add(("word/" + part.name).toUtf8().constData(), m_cache[part.picture].bytes, true);
}

} // namespace qm::engine
