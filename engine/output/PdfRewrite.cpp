#include "PdfRewrite.h"

#include "Outputs.h"

#include "support/Failure.h"

#include <QBuffer>
#include <QCryptographicHash>

#include <qpdf/Pipeline.hh>
#include <qpdf/Pl_Count.hh>
#include <qpdf/Pl_Discard.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFEmbeddedFileDocumentHelper.hh>
#include <qpdf/QPDFFileSpecObjectHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

namespace qm::engine {

namespace {

using Handle = QPDFObjectHandle;

constexpr char Producer[] = "Quillmere";

// Everything qpdf writes goes to the device.
class DevicePipeline final : public Pipeline {
public:
    explicit DevicePipeline(QIODevice& device) : Pipeline("device", nullptr), device_(device) {}
    void write(unsigned char const* data, size_t length) override
    {
        if (device_.write(reinterpret_cast<const char*>(data), qint64(length)) != qint64(length))
            throw std::runtime_error("the PDF cannot be written");
    }
    void finish() override {}

private:
    QIODevice& device_;
};

// The key that marks an embedded file's stand-in stream, and what replaces it.
constexpr char PlaceholderKey[] = "/QuillmereLater";

struct LaterStream {
    ByteReader read;
    qint64 size = 0; // as counted when the checksum was taken
};

// The embedded files' bytes, after qpdf's file: an update that gives each
// stand-in stream its bytes, streamed from the attachment's reader. `file` is
// what qpdf wrote; the update goes to the device after it.
void writeLaterStreams(const QByteArray& file, const std::vector<LaterStream>& later, QIODevice& device)
{
    auto put = [&](const QByteArray& bytes) {
        if (device.write(bytes) != bytes.size())
            throw std::runtime_error("the PDF cannot be written");
    };
    put(file);
    if (later.empty())
        return;
    QPDF written;
    written.setSuppressWarnings(true);
    written.processMemoryFile("written", file.constData(), size_t(file.size()));
    std::vector<std::pair<QPDFObjGen, Handle>> standIns(later.size());
    for (Handle& object : written.getAllObjects()) {
        if (!object.isStream())
            continue;
        Handle dict = object.getDict();
        if (!dict.hasKey(PlaceholderKey))
            continue;
        const long long index = dict.getKey(PlaceholderKey).getIntValue();
        if (index < 0 || size_t(index) >= later.size())
            throw std::runtime_error("an embedded file was misplaced");
        standIns[size_t(index)] = {object.getObjGen(), dict};
    }
    const qsizetype at = file.lastIndexOf("startxref");
    if (at < 0)
        throw std::runtime_error("the PDF has no cross-reference table");
    const qint64 previous = file.mid(at + 9).trimmed().split('\n').value(0).trimmed().toLongLong();

    // Each stream is compressed as it is written; its length follows it as an
    // object of its own, numbered after the file's last.
    Handle trailer = written.getTrailer().shallowCopy();
    const int firstLength = int(trailer.getKey("/Size").getIntValue());
    DevicePipeline out(device);
    qint64 offset = file.size();
    std::vector<std::pair<QPDFObjGen, qint64>> offsets;
    for (size_t i = 0; i < later.size(); ++i) {
        auto& [objGen, dict] = standIns[i];
        if (objGen.getObj() == 0)
            throw std::runtime_error("an embedded file was misplaced");
        const QPDFObjGen lengthObject(firstLength + int(i), 0);
        Handle copy = dict.shallowCopy();
        copy.removeKey(PlaceholderKey);
        copy.removeKey("/DecodeParms");
        copy.replaceKey("/Filter", Handle::newName("/FlateDecode"));
        copy.removeKey("/Length");
        QByteArray dictionary = QByteArray::fromStdString(copy.unparse()).trimmed();
        dictionary.chop(2); // ">>": the length goes last, as a reference to its object
        dictionary += " /Length " + QByteArray::number(lengthObject.getObj()) + " 0 R >>";
        const QByteArray head = QByteArray::number(objGen.getObj()) + ' ' + QByteArray::number(objGen.getGen()) +
                                " obj\n" + dictionary + "\nstream\n";
        offsets.emplace_back(objGen, offset);
        put(head);
        offset += head.size();
        Pl_Count counted("embedded file", &out);
        Pl_Flate compressed("embedded file", &counted, Pl_Flate::a_deflate);
        qint64 read = 0;
        const bool whole = later[i].read([&](const char* data, qsizetype size) {
            if (read + size > later[i].size)
                return false;
            compressed.write(reinterpret_cast<unsigned char const*>(data), size_t(size));
            read += size;
            return true;
        });
        if (!whole || read != later[i].size)
            throw std::runtime_error("an embedded file cannot be read");
        compressed.finish();
        const qint64 length = qint64(counted.getCount());
        offset += length;
        const QByteArray tail = "\nendstream\nendobj\n";
        put(tail);
        offset += tail.size();
        offsets.emplace_back(lengthObject, offset);
        const QByteArray lengthText =
            QByteArray::number(lengthObject.getObj()) + " 0 obj\n" + QByteArray::number(length) + "\nendobj\n";
        put(lengthText);
        offset += lengthText.size();
    }
    // Each entry of the table is exactly 20 bytes, its line end included; the
    // sections go by object number.
    std::sort(offsets.begin(), offsets.end(),
              [](const auto& a, const auto& b) { return a.first.getObj() < b.first.getObj(); });
    QByteArray table = "xref\n";
    for (const auto& [objGen, place] : offsets)
        table += QByteArray::number(objGen.getObj()) + " 1\n" + QByteArray::number(place).rightJustified(10, '0') +
                 ' ' + QByteArray::number(objGen.getGen()).rightJustified(5, '0') + " n \n";
    trailer.removeKey("/XRefStm");
    trailer.replaceKey("/Size", Handle::newInteger(firstLength + qlonglong(later.size())));
    trailer.replaceKey("/Prev", Handle::newInteger(previous));
    table += "trailer\n" + QByteArray::fromStdString(trailer.unparse()) + "\nstartxref\n" +
             QByteArray::number(offset) + "\n%%EOF\n";
    put(table);
}

std::string utf8(const QString& text) { return text.toStdString(); }

// A date of PDF, D:YYYYMMDDHHmmSS with its offset from UTC, as the message has it.
std::string pdfDate(const QDateTime& time)
{
    const int offset = time.offsetFromUtc();
    QString date = QStringLiteral("D:") + time.toOffsetFromUtc(offset).toString(QStringLiteral("yyyyMMddHHmmss"));
    if (offset == 0)
        date += u'Z';
    else
        date += QStringLiteral("%1%2'%3'")
                    .arg(QLatin1Char(offset < 0 ? '-' : '+'))
                    .arg(qAbs(offset) / 3600, 2, 10, QLatin1Char('0'))
                    .arg(qAbs(offset) / 60 % 60, 2, 10, QLatin1Char('0'));
    return date.toStdString();
}

// A name of PDF from a MIME type: "image/png" (written as /image#2Fpng).
Handle mimeName(const QString& type)
{
    QString clean;
    for (const QChar c : type)
        if (c.unicode() > 0x20 && c.unicode() < 0x7f && c != u'(' && c != u')' && c != u'<' && c != u'>' &&
            c != u'[' && c != u']' && c != u'{' && c != u'}' && c != u'%')
            clean += c;
    return Handle::newName("/" + utf8(clean.isEmpty() ? QStringLiteral("application/octet-stream") : clean));
}

// The file name of /F, which older readers take as bytes: ASCII only.
std::string asciiName(const QString& name)
{
    std::string text;
    for (const QChar c : name)
        text += (c.unicode() >= 0x20 && c.unicode() < 0x7f) ? char(c.unicode()) : '_';
    return text;
}

struct Embedded {
    QString fileName;
    QString description;
    QString mimeType;
    ByteReader read;
    const char* relationship; // "/Source", "/Data"
};

// One embedded file: its stream with size, checksum and date, and the
// /Filespec dictionary that names it. Reads the bytes once here for the
// checksum and the size; they are read again when written after qpdf's file.
Handle embedFile(QPDF& pdf, const Embedded& file, const QDateTime& date, std::vector<LaterStream>& later)
{
    QCryptographicHash md5(QCryptographicHash::Md5);
    qint64 size = 0;
    if (!file.read([&](const char* data, qsizetype length) {
            md5.addData(QByteArrayView(data, length));
            size += length;
            return true;
        }))
        raise(Failure{err::PathFileAccess, QStringLiteral("the attachment cannot be read: %1").arg(file.fileName)});
    // An empty stream stands in for the bytes, marked with its place in
    // `later`: they follow qpdf's file in an update of it (qpdf would hold a
    // stream's bytes in memory to learn their length).
    Handle stream = Handle::newStream(&pdf, std::string());
    Handle dict = stream.getDict();
    dict.replaceKey(PlaceholderKey, Handle::newInteger(qlonglong(later.size())));
    later.push_back({file.read, size});
    dict.replaceKey("/Type", Handle::newName("/EmbeddedFile"));
    dict.replaceKey("/Subtype", mimeName(file.mimeType));
    Handle params = Handle::newDictionary();
    params.replaceKey("/Size", Handle::newInteger(size));
    const QByteArray sum = md5.result();
    params.replaceKey("/CheckSum", Handle::newString(std::string(sum.constData(), size_t(sum.size()))));
    if (date.isValid())
        params.replaceKey("/ModDate", Handle::newString(pdfDate(date)));
    dict.replaceKey("/Params", params);

    Handle files = Handle::newDictionary();
    files.replaceKey("/F", stream);
    files.replaceKey("/UF", stream);
    Handle spec = Handle::newDictionary();
    spec.replaceKey("/Type", Handle::newName("/Filespec"));
    spec.replaceKey("/F", Handle::newString(asciiName(file.fileName)));
    spec.replaceKey("/UF", Handle::newUnicodeString(utf8(file.fileName)));
    spec.replaceKey("/Desc", Handle::newUnicodeString(utf8(file.description)));
    spec.replaceKey("/AFRelationship", Handle::newName(file.relationship));
    spec.replaceKey("/EF", files);
    return pdf.makeIndirectObject(spec);
}

void embedFiles(QPDF& pdf, const EngineDocument& document, std::vector<LaterStream>& later)
{
    const MessageAttachments& message = document.message;
    std::vector<Embedded> files;
    if (message.original.read)
        files.push_back({message.original.fileName, QStringLiteral("The message as it was received"),
                         message.original.mimeType, message.original.read, "/Source"});
    for (const DocumentAttachment& a : message.attachments)
        if (a.stored)
            files.push_back({a.fileName, QStringLiteral("Attachment: %1").arg(a.name), a.mimeType, a.read, "/Data"});
    if (files.empty())
        return;
    QPDFEmbeddedFileDocumentHelper names(pdf);
    Handle associated = Handle::newArray();
    QSet<QString> keys;
    for (const Embedded& file : files) {
        const Handle spec = embedFile(pdf, file, document.info.created, later);
        // The name tree's keys are unique: the original's name may be an attachment's too.
        QString key = file.fileName;
        for (int n = 2; keys.contains(key); ++n)
            key = QStringLiteral("%1 (%2)").arg(file.fileName).arg(n);
        keys.insert(key);
        names.replaceEmbeddedFile(utf8(key), QPDFFileSpecObjectHelper(spec));
        associated.appendItem(spec);
    }
    pdf.getRoot().replaceKey("/AF", associated);
}

// The pages of a PDF attachment, taken from `other` with nothing that can act:
// form fields and annotations flattened into the page, the annotations that
// remain (links, actions) and page actions removed.
void appendPagesOf(QPDF& pdf, QPDF& other)
{
    QPDFPageDocumentHelper pages(other);
    pages.flattenAnnotations();
    QPDFPageDocumentHelper target(pdf);
    for (QPDFPageObjectHelper& page : pages.getAllPages()) {
        Handle object = page.getObjectHandle();
        for (const char* key : {"/Annots", "/AA", "/B", "/Dur", "/Trans", "/PresSteps"})
            object.removeKey(key);
        target.addPage(page, false);
    }
}

void setArchival(QPDF& pdf, const EngineDocument& document)
{
    const DocumentInfo& info = document.info;
    Handle metadata = Handle::newStream(&pdf, ArchivalXmp(info).toStdString());
    metadata.getDict().replaceKey("/Type", Handle::newName("/Metadata"));
    metadata.getDict().replaceKey("/Subtype", Handle::newName("/XML"));
    pdf.getRoot().replaceKey("/Metadata", metadata);

    Handle information = Handle::newDictionary();
    if (!info.title.isEmpty())
        information.replaceKey("/Title", Handle::newUnicodeString(utf8(info.title)));
    if (!info.author.isEmpty())
        information.replaceKey("/Author", Handle::newUnicodeString(utf8(info.author)));
    information.replaceKey("/Creator", Handle::newUnicodeString(Producer));
    information.replaceKey("/Producer", Handle::newUnicodeString(Producer));
    if (info.created.isValid()) {
        information.replaceKey("/CreationDate", Handle::newString(pdfDate(info.created)));
        information.replaceKey("/ModDate", Handle::newString(pdfDate(info.created)));
    }
    pdf.getTrailer().replaceKey("/Info", pdf.makeIndirectObject(information));
}

// The first half of the document ID: a digest of the message's bytes (of the
// document's own bytes when it has no message).
std::string documentId(const QByteArray& pdf, const EngineDocument& document)
{
    QCryptographicHash md5(QCryptographicHash::Md5);
    const ByteReader& read = document.message.original.read;
    if (!read || !read([&](const char* data, qsizetype size) {
            md5.addData(QByteArrayView(data, size));
            return true;
        })) {
        md5.reset();
        md5.addData(pdf);
    }
    const QByteArray sum = md5.result();
    return std::string(sum.constData(), size_t(sum.size()));
}

// The PDF attachments whose pages can be appended, each read into a document
// of its own (kept until the result is written, which copies from it). One
// that cannot be read is left out: the document names it all the same.
std::vector<std::unique_ptr<QPDF>> readablePdfAttachments(const EngineDocument& document,
                                                         std::vector<QByteArray>& bytes)
{
    std::vector<std::unique_ptr<QPDF>> readable;
    qint64 left = ShownAttachmentBudget;
    for (const DocumentAttachment& a : document.message.attachments) {
        if (a.mimeType != u"application/pdf" || a.size > left)
            continue;
        std::optional<QByteArray> data = CollectBytes(a.read, left);
        if (!data)
            continue;
        left -= data->size();
        bytes.push_back(*data);
        auto other = std::make_unique<QPDF>();
        other->setSuppressWarnings(true);
        try {
            other->processMemoryFile(utf8(a.fileName).c_str(), bytes.back().constData(), size_t(bytes.back().size()));
            if (other->isEncrypted() || QPDFPageDocumentHelper(*other).getAllPages().empty())
                continue;
            // Copied and written once here, so that a fault shows now and not
            // half-way through the result.
            QPDF trial;
            trial.emptyPDF();
            appendPagesOf(trial, *other);
            QPDFWriter check(trial);
            Pl_Discard nowhere;
            check.setOutputPipeline(&nowhere);
            check.write();
            other = std::make_unique<QPDF>();
            other->setSuppressWarnings(true);
            other->processMemoryFile(utf8(a.fileName).c_str(), bytes.back().constData(), size_t(bytes.back().size()));
            readable.push_back(std::move(other));
        } catch (const std::exception&) {
        }
    }
    return readable;
}

} // namespace

QByteArray ArchivalXmp(const DocumentInfo& info)
{
    const auto xml = [](const QString& text) {
        QString escaped = text.toHtmlEscaped();
        escaped.removeIf([](QChar c) { return c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r'; });
        return escaped;
    };
    QString xmp = QStringLiteral(
        "<?xpacket begin=\"\uFEFF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
        "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
        "<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">\n"
        "<pdfaid:part>3</pdfaid:part>\n<pdfaid:conformance>B</pdfaid:conformance>\n"
        "</rdf:Description>\n"
        "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
        "<dc:format>application/pdf</dc:format>\n");
    if (!info.title.isEmpty())
        xmp += QStringLiteral("<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">%1</rdf:li></rdf:Alt></dc:title>\n")
                   .arg(xml(info.title));
    if (!info.author.isEmpty())
        xmp += QStringLiteral("<dc:creator><rdf:Seq><rdf:li>%1</rdf:li></rdf:Seq></dc:creator>\n").arg(xml(info.author));
    xmp += QStringLiteral("</rdf:Description>\n"
                          "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">\n"
                          "<xmp:CreatorTool>%1</xmp:CreatorTool>\n")
               .arg(QLatin1String(Producer));
    if (info.created.isValid()) {
        const QString date = info.created.toOffsetFromUtc(info.created.offsetFromUtc()).toString(Qt::ISODate);
        xmp += QStringLiteral("<xmp:CreateDate>%1</xmp:CreateDate>\n<xmp:ModifyDate>%1</xmp:ModifyDate>\n"
                              "<xmp:MetadataDate>%1</xmp:MetadataDate>\n")
                   .arg(date);
    }
    xmp += QStringLiteral("</rdf:Description>\n"
                          "<rdf:Description rdf:about=\"\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">\n"
                          "<pdf:Producer>%1</pdf:Producer>\n"
                          "</rdf:Description>\n")
               .arg(QLatin1String(Producer));
    if (!info.messageId.isEmpty())
        xmp += QStringLiteral("<rdf:Description rdf:about=\"\" xmlns:qmail=\"urn:x-quillmere:mail:1.0#\">\n"
                              "<qmail:MessageID>%1</qmail:MessageID>\n"
                              "</rdf:Description>\n")
                   .arg(xml(info.messageId));
    // A property outside the standard schemas is described in the metadata itself.
    xmp += QStringLiteral(
        "<rdf:Description rdf:about=\"\" xmlns:pdfaExtension=\"http://www.aiim.org/pdfa/ns/extension/\""
        " xmlns:pdfaSchema=\"http://www.aiim.org/pdfa/ns/schema#\""
        " xmlns:pdfaProperty=\"http://www.aiim.org/pdfa/ns/property#\">\n"
        "<pdfaExtension:schemas><rdf:Bag><rdf:li rdf:parseType=\"Resource\">\n"
        "<pdfaSchema:schema>Quillmere mail message</pdfaSchema:schema>\n"
        "<pdfaSchema:namespaceURI>urn:x-quillmere:mail:1.0#</pdfaSchema:namespaceURI>\n"
        "<pdfaSchema:prefix>qmail</pdfaSchema:prefix>\n"
        "<pdfaSchema:property><rdf:Seq><rdf:li rdf:parseType=\"Resource\">\n"
        "<pdfaProperty:name>MessageID</pdfaProperty:name>\n"
        "<pdfaProperty:valueType>Text</pdfaProperty:valueType>\n"
        "<pdfaProperty:category>external</pdfaProperty:category>\n"
        "<pdfaProperty:description>The Message-ID of the message this document holds</pdfaProperty:description>\n"
        "</rdf:li></rdf:Seq></pdfaSchema:property>\n"
        "</rdf:li></rdf:Bag></pdfaExtension:schemas>\n"
        "</rdf:Description>\n"
        "</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>");
    return xmp.toUtf8();
}

void RewritePdf(const QByteArray& given, const EngineDocument& document, const PdfRewrite& rewrite, QIODevice& device)
{
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processMemoryFile("document", given.constData(), size_t(given.size()));
        std::vector<QByteArray> attachmentBytes;
        std::vector<std::unique_ptr<QPDF>> others;
        if (rewrite.appendPages) {
            others = readablePdfAttachments(document, attachmentBytes);
            for (const std::unique_ptr<QPDF>& other : others)
                appendPagesOf(pdf, *other);
        }
        std::vector<LaterStream> later;
        if (rewrite.embed)
            embedFiles(pdf, document, later);
        if (rewrite.archival)
            setArchival(pdf, document);
        const std::string id = documentId(given, document);
        Handle ids = Handle::newArray();
        ids.appendItem(Handle::newString(id));
        ids.appendItem(Handle::newString(id));
        pdf.getTrailer().replaceKey("/ID", ids);

        QPDFWriter writer(pdf);
        QByteArray file;
        QBuffer buffer(&file);
        buffer.open(QIODevice::WriteOnly);
        DevicePipeline out(buffer);
        writer.setOutputPipeline(&out);
        // A plain cross-reference table, which the update of the embedded
        // files' bytes extends.
        writer.setObjectStreamMode(qpdf_o_disable);
        // Streams pass as they are: nothing is decoded that could grow without end.
        writer.setDecodeLevel(qpdf_dl_none);
        writer.setDeterministicID(true);
        if (rewrite.archival || rewrite.embed)
            writer.setMinimumPDFVersion("1.7");
        writer.write();
        buffer.close();
        writeLaterStreams(file, later, device);
    } catch (const Failure&) {
        throw;
    } catch (const std::exception& error) {
        raise(Failure{err::PathFileAccess, QStringLiteral("the PDF cannot be written: %1").arg(QString::fromStdString(error.what()))});
    }
}

} // namespace qm::engine
