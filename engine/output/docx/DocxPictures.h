#pragma once
// The pictures of the document: each one shown goes into the package once
// (word/media/imageN.png or .jpeg, numbered in the order the text first shows
// it), with a relationship of the document part, and is shown inline as a
// DrawingML picture wherever the text has it.

#include "engine/output/Pictures.h"

#include <QHash>
#include <QList>
#include <QString>

class QTextImageFormat;

namespace qm::engine {

class DocxPackage;
class DocxRelationships;
class DocxXml;

class DocxPictures {
public:
    DocxPictures(const ResourceLookup& resources, DocxRelationships& relationships)
        : m_cache(resources), m_relationships(relationships)
    {
    }

    // <w:r><w:drawing>...</w:drawing></w:r>, at most maxWidth twips wide; false
    // (and nothing written) when the picture cannot be read.
    bool write(DocxXml& x, const QTextImageFormat& image, int maxWidth);

    // The pictures shown, into the package.
    void pack(DocxPackage& package) const;

private:
    struct Part {
        int picture; // in the cache
        QString name; // below word/
        QString relationship;
    };

    PictureCache m_cache;
    DocxRelationships& m_relationships;
    QList<Part> m_parts;          // in the order the text first shows them
    QHash<int, int> m_partIndex;  // a picture of the cache → its part
    int m_drawings = 0;           // ids of the pictures shown, each unique
};

} // namespace qm::engine
