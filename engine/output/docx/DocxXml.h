#pragma once
// The XML of a WordprocessingML package's parts: QXmlStreamWriter into a byte
// array, with every text and attribute value stripped of the characters XML
// 1.0 forbids, and the names every part shares.

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QStringView>
#include <QXmlStreamWriter>

namespace qm::engine {

namespace docx {

using namespace Qt::StringLiterals;

// Namespaces and the start of the content types of the package.
inline const QString WordNs = u"http://schemas.openxmlformats.org/wordprocessingml/2006/main"_s;
inline const QString RelationshipNs = u"http://schemas.openxmlformats.org/officeDocument/2006/relationships"_s;
inline const QString WordTypes = u"application/vnd.openxmlformats-officedocument.wordprocessingml."_s;

} // namespace docx

class DocxXml {
public:
    explicit DocxXml(qsizetype expectedSize = 1024);
    void start(const QString& name) { m_writer.writeStartElement(name); }
    void end() { m_writer.writeEndElement(); }
    void empty(const QString& name) { m_writer.writeEmptyElement(name); }
    void attr(const QString& name, const QString& value);
    void attr(const QString& name, qint64 value) { m_writer.writeAttribute(name, QString::number(value)); }
    // <name w:val="value"/>
    void val(const QString& name, const QString& value);
    void val(const QString& name, qint64 value);
    void characters(const QString& text);
    void characters(QStringView text);
    // <name>text</name>
    void element(const QString& name, const QString& text);
    // <w:shd w:val="clear" w:color="auto" w:fill="RRGGBB"/>
    void shading(const QColor& fill);
    QByteArray finish();

private:
    QByteArray m_bytes;
    QXmlStreamWriter m_writer;
};

// An element that is written only when something goes into it: the first
// call opens it, the end of the scope closes it.
class LazyElement {
public:
    LazyElement(DocxXml& x, const QString& name) : m_x(x), m_name(name) {}
    ~LazyElement()
    {
        if (m_open)
            m_x.end();
    }
    LazyElement(const LazyElement&) = delete;
    LazyElement& operator=(const LazyElement&) = delete;
    DocxXml& operator()()
    {
        if (!m_open)
            m_x.start(m_name);
        m_open = true;
        return m_x;
    }

private:
    DocxXml& m_x;
    const QString& m_name;
    bool m_open = false;
};

// "RRGGBB"
QString HexColor(const QColor& color);

} // namespace qm::engine
