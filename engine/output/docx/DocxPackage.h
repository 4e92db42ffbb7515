#pragma once
// The ZIP archive of a WordprocessingML package, built in memory. Entries keep
// the order they are added in and one fixed time (1 January 1980, the first a
// ZIP entry can hold), so the same document always gives the same bytes.

#include <QByteArray>

#include <vector>

struct zip;
struct zip_source;

namespace qm::engine {

class DocxPackage {
public:
    DocxPackage();
    ~DocxPackage();
    DocxPackage(const DocxPackage&) = delete;
    DocxPackage& operator=(const DocxPackage&) = delete;

    // Pictures are compressed already, and a small part gains little from it
    // for what setting up a compressor costs: those are stored as they are.
    void add(const char* name, QByteArray bytes, bool picture = false);

    // The archive's bytes; the package takes no more entries.
    QByteArray finish();

private:
    zip_source* m_source = nullptr;
    zip* m_zip = nullptr;
    std::vector<QByteArray> m_data; // each stays until the archive is closed
};

// [Content_Types].xml: the types of the parts, numbering.xml among them when
// the document has lists.
QByteArray DocxContentTypesXml(bool numbering);

// _rels/.rels: the package's own relationships, to the document and its properties.
QByteArray DocxPackageRelationshipsXml();

} // namespace qm::engine
