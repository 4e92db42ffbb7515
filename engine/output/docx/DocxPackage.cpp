/*
 * Builds the package's ZIP archive in memory with libzip, and writes the content types and the
 * package's own relationships. The constructor opens an empty buffer source. add() puts each part
 * in from its own buffer. finish() closes the archive and reads the written bytes back out of that
 * same source. Every libzip failure is raised as OutOfMemory.
 */
#include "DocxPackage.h"

#include "DocxRelationships.h"
#include "DocxXml.h"
#include "support/Failure.h"

#include <QList>

#include <zip.h>

#include <utility>

namespace qm::engine {

using namespace Qt::StringLiterals;

DocxPackage::DocxPackage()
{
    zip_error_t error;
    zip_error_init(&error);
    // A zero-length source to write into, with ZIP_TRUNCATE making the archive start empty over
    // it.
    m_source = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (m_source)
        m_zip = zip_open_from_source(m_source, ZIP_TRUNCATE, &error);
    zip_error_fini(&error);
    if (!m_zip) {
        zip_source_free(m_source);
        raise(err::OutOfMemory);
    }
    // The extra reference keeps the source alive past zip_close, so finish() can still read the
    // archive back; the destructor drops it.
    zip_source_keep(m_source);
}

DocxPackage::~DocxPackage()
{
    // m_zip is null once finish() has closed the archive, and the source is freed either way.
    if (m_zip)
        zip_discard(m_zip);
    zip_source_free(m_source);
}

void DocxPackage::add(const char* name, QByteArray bytes, bool picture)
{
    // A part of 2048 bytes or more is deflated at level 1; smaller parts and every picture are
    // stored.
    const bool compress = !picture && bytes.size() >= 2048;
    // The buffer source does not own the bytes and libzip reads them at zip_close, so m_data holds
    // them until then.
    m_data.push_back(std::move(bytes));
    const QByteArray& data = m_data.back();
    zip_source_t* source = zip_source_buffer(m_zip, data.constData(), zip_uint64_t(data.size()), 0);
    // When no source could be made, index stays -1 and the same failure path is taken.
    const zip_int64_t index = source ? zip_file_add(m_zip, name, source, 0) : -1;
    if (index < 0) {
        zip_source_free(source);
        raise(err::OutOfMemory);
    }
    constexpr zip_uint16_t Time = 0;                       // 00:00:00
    constexpr zip_uint16_t Date = (0 << 9) | (1 << 5) | 1; // 1980-01-01
    if (zip_set_file_compression(m_zip, zip_uint64_t(index), compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE,
                                 compress ? 1 : 0) != 0 ||
        zip_file_set_dostime(m_zip, zip_uint64_t(index), Time, Date, 0) != 0)
        raise(err::OutOfMemory);
}

QByteArray DocxPackage::finish()
{
    // m_zip is cleared first so the destructor cannot discard an archive zip_close has already
    // freed; if closing fails, the archive is discarded here instead.
    zip_t* zip = std::exchange(m_zip, nullptr);
    if (zip_close(zip) != 0) {
        zip_discard(zip);
        raise(err::OutOfMemory);
    }
    zip_stat_t stat;
    zip_stat_init(&stat);
    QByteArray bytes;
    // The closed archive now sits in the kept source: its size comes from stat, and one read
    // fetches all of it.
    if (zip_source_stat(m_source, &stat) != 0 || zip_source_open(m_source) != 0)
        raise(err::OutOfMemory);
    bytes.resize(qsizetype(stat.size));
    const zip_int64_t read = zip_source_read(m_source, bytes.data(), stat.size);
    zip_source_close(m_source);
    // A short read counts as failure rather than giving back a truncated archive.
    if (read != zip_int64_t(stat.size))
        raise(err::OutOfMemory);
    return bytes;
}

// Default entries type parts by extension (relationships, other XML, PNG and JPEG); each Override
// gives one named part its own type.
QByteArray DocxContentTypesXml(bool numbering)
{
    DocxXml x;
    x.start(u"Types"_s);
    x.attr(u"xmlns"_s, u"http://schemas.openxmlformats.org/package/2006/content-types"_s);
    for (const auto& [extension, type] :
         {std::pair{u"rels"_s, u"application/vnd.openxmlformats-package.relationships+xml"_s},
          std::pair{u"xml"_s, u"application/xml"_s}, std::pair{u"png"_s, u"image/png"_s},
          std::pair{u"jpeg"_s, u"image/jpeg"_s}}) {
        x.empty(u"Default"_s);
        x.attr(u"Extension"_s, extension);
        x.attr(u"ContentType"_s, type);
    }
    QList<std::pair<QString, QString>> parts{
        {u"/word/document.xml"_s, docx::WordTypes + u"document.main+xml"_s},
        {u"/word/styles.xml"_s, docx::WordTypes + u"styles+xml"_s},
        {u"/word/settings.xml"_s, docx::WordTypes + u"settings+xml"_s},
        {u"/word/fontTable.xml"_s, docx::WordTypes + u"fontTable+xml"_s},
        {u"/docProps/core.xml"_s, u"application/vnd.openxmlformats-package.core-properties+xml"_s},
        {u"/docProps/app.xml"_s, u"application/vnd.openxmlformats-officedocument.extended-properties+xml"_s}};
    // numbering.xml is listed only when the caller says it is written.
    if (numbering)
        parts.append({u"/word/numbering.xml"_s, docx::WordTypes + u"numbering+xml"_s});
    for (const auto& [name, type] : parts) {
        x.empty(u"Override"_s);
        x.attr(u"PartName"_s, name);
        x.attr(u"ContentType"_s, type);
    }
    x.end();
    return x.finish();
}

// The three relationships get ids rId1 to rId3 in this order.
QByteArray DocxPackageRelationshipsXml()
{
    DocxRelationships relationships;
    relationships.add(docx::RelationshipTypes + u"officeDocument"_s, u"word/document.xml"_s);
    relationships.add(u"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties"_s,
                      u"docProps/core.xml"_s);
    relationships.add(docx::RelationshipTypes + u"extended-properties"_s, u"docProps/app.xml"_s);
    return relationships.xml();
}

} // namespace qm::engine
