// WordprocessingML, Transitional: the walk of the text written as XML parts
// and packed into a ZIP archive. Widths, pictures and fonts come from the
// same walk and tables as the RTF's, so both look alike.
#include "DocxWriter.h"

#include "DocxBody.h"
#include "DocxNumbering.h"
#include "DocxPackage.h"
#include "DocxPictures.h"
#include "DocxProperties.h"
#include "DocxRelationships.h"
#include "DocxStyles.h"
#include "engine/output/DocumentWalk.h"
#include "engine/output/FontTable.h"
#include "engine/output/ResourceLookup.h"

#include <QTextDocument>

namespace qm::engine {

using namespace Qt::StringLiterals;

void WriteDocx(const EngineDocument& document, const WriteOptions& options, QIODevice& device)
{
    QTextDocument empty;
    QTextDocument* text = document.text ? document.text.get() : &empty;
    const ResourceLookup resources(text);

    // The fixed relationships of the document part come first, the numbering
    // last, when the document has lists.
    DocxRelationships relationships;
    relationships.add(docx::RelationshipTypes + u"styles"_s, u"styles.xml"_s);
    relationships.add(docx::RelationshipTypes + u"settings"_s, u"settings.xml"_s);
    relationships.add(docx::RelationshipTypes + u"fontTable"_s, u"fontTable.xml"_s);

    const QFont defaultFont = text->defaultFont();
    FontTable fonts(defaultFont.families().isEmpty() ? QStringList{defaultFont.family()} : defaultFont.families());
    const WalkMeasures measures = MeasuresOf(*text, options.page);
    DocumentWalk walk(*text, measures);
    DocxPictures pictures(resources, relationships);
    DocxBody body(*text, fonts, relationships, pictures, measures.defaultHalfPoints);
    QByteArray documentXml = body.write(walk, options.page);
    const QByteArray numbering = DocxNumberingXml(walk.lists());
    if (!numbering.isEmpty())
        relationships.add(docx::RelationshipTypes + u"numbering"_s, u"numbering.xml"_s);

    DocxPackage package;
    // The parts that are the same in every document are written once.
    static const QByteArray ContentTypes[2] = {DocxContentTypesXml(false), DocxContentTypesXml(true)};
    static const QByteArray PackageRelationships = DocxPackageRelationshipsXml();
    static const QByteArray App = DocxAppXml();
    static const QByteArray Settings = DocxSettingsXml();
    package.add("[Content_Types].xml", ContentTypes[numbering.isEmpty() ? 0 : 1]);
    package.add("_rels/.rels", PackageRelationships);
    package.add("docProps/core.xml", DocxCoreXml(document.info));
    package.add("docProps/app.xml", App);
    package.add("word/document.xml", std::move(documentXml));
    package.add("word/styles.xml", DocxStylesXml(fonts, measures.defaultHalfPoints));
    package.add("word/settings.xml", Settings);
    package.add("word/fontTable.xml", DocxFontTableXml(fonts));
    if (!numbering.isEmpty())
        package.add("word/numbering.xml", numbering);
    package.add("word/_rels/document.xml.rels", relationships.xml());
    pictures.pack(package);
    WriteAll(device, package.finish());
}

} // namespace qm::engine
