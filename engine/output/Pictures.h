#pragma once
// The pictures of a document as word processors take them: JPEG and PNG data
// pass through unchanged, every other format Qt can read is converted to PNG.

#include <QByteArray>
#include <QHash>
#include <QSize>
#include <QString>
#include <QVariant>

#include <vector>

class QTextImageFormat;

namespace qm::engine {

class ResourceLookup;

struct PictureData {
    enum Kind { None, Png, Jpeg };
    Kind kind = None;
    QByteArray bytes;
    QSize pixels;
};

// The picture of an image resource (original file bytes, QImage or QPixmap);
// kind None when it cannot be read.
PictureData PictureFromResource(const QVariant& resource);

// The display size in twips: the width and height the document asks for (one
// of them keeps the aspect ratio), else the picture's own size, scaled down to
// maxWidth.
QSize PictureSizeTwips(const QTextImageFormat& format, QSize pixels, int maxWidth);

// Each picture the text names, read once however often it is shown, and
// numbered in the order it is first asked for.
class PictureCache {
public:
    explicit PictureCache(const ResourceLookup& resources) : m_resources(resources) {}

    int indexOf(const QString& name);
    const PictureData& operator[](int index) const { return m_pictures[size_t(index)]; }

private:
    const ResourceLookup& m_resources;
    std::vector<PictureData> m_pictures;
    QHash<QString, int> m_index;
};

} // namespace qm::engine
