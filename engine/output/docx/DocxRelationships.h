#pragma once
// The relationships of one part of the package: the fixed ones first, then
// links and pictures as the text meets them, each numbered rIdN in order.

#include <QByteArray>
#include <QList>
#include <QString>

namespace qm::engine {

namespace docx {

// The start of every relationship type of the document's parts.
inline const QString RelationshipTypes = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/");

} // namespace docx

class DocxRelationships {
public:
    // The new relationship's id.
    QString add(const QString& type, const QString& target, bool external = false);
    QByteArray xml() const;

private:
    struct Entry {
        QString type;
        QString target;
        bool external;
    };
    QList<Entry> m_entries;
};

} // namespace qm::engine
