/*
 * Keeps one part's relationships in the order they are added and writes them as a .rels part.
 */
#include "DocxRelationships.h"

#include "DocxXml.h"

namespace qm::engine {

using namespace Qt::StringLiterals;

QString DocxRelationships::add(const QString& type, const QString& target, bool external)
{
    m_entries.append({type, target, external});
    // The id is the entry's position counted from one, and xml() counts the same way; entries are
    // never removed, so the two stay in step.
    return u"rId"_s + QString::number(m_entries.size());
}

QByteArray DocxRelationships::xml() const
{
    DocxXml x;
    x.start(u"Relationships"_s);
    x.attr(u"xmlns"_s, u"http://schemas.openxmlformats.org/package/2006/relationships"_s);
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        x.empty(u"Relationship"_s);
        x.attr(u"Id"_s, u"rId"_s + QString::number(i + 1));
        x.attr(u"Type"_s, m_entries[i].type);
        x.attr(u"Target"_s, m_entries[i].target);
        // Only entries added as external get TargetMode External; the others resolve inside the
        // package.
        if (m_entries[i].external)
            x.attr(u"TargetMode"_s, u"External"_s);
    }
    x.end();
    return x.finish();
}

} // namespace qm::engine
