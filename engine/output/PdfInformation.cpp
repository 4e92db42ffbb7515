#include "PdfInformation.h"

#include <QRegularExpression>

namespace qm::engine {

namespace {

// The last trailer dictionary and the offset of the cross-reference section it
// ends, as a PDF's last lines give them.
struct Trailer {
    qint64 size = 0;       // /Size: one more than the highest object number
    QByteArray root;       // "3 0 R"
    qint64 infoObject = 0; // the object number of /Info; 0 when it has none
    qint64 xref = -1;      // the value of startxref
};

bool readTrailer(const QByteArray& pdf, Trailer& trailer)
{
    // The trailer and startxref are at the end of the file; a small tail holds them.
    const qsizetype tailStart = qMax<qsizetype>(0, pdf.size() - 1024);
    const QByteArray tail = pdf.mid(tailStart);
    const qsizetype at = tail.lastIndexOf("trailer");
    if (at < 0)
        return false;
    const QString text = QString::fromLatin1(tail.mid(at));
    const auto number = [&](const QString& pattern) -> QRegularExpressionMatch {
        return QRegularExpression(pattern).match(text);
    };
    const auto size = number(QStringLiteral("/Size\\s+(\\d+)"));
    const auto root = number(QStringLiteral("/Root\\s+(\\d+\\s+\\d+\\s+R)"));
    const auto start = number(QStringLiteral("startxref\\s+(\\d+)\\s+%%EOF\\s*$"));
    if (!size.hasMatch() || !root.hasMatch() || !start.hasMatch())
        return false;
    trailer.size = size.captured(1).toLongLong();
    trailer.root = root.captured(1).toLatin1();
    trailer.xref = start.captured(1).toLongLong();
    const auto info = number(QStringLiteral("/Info\\s+(\\d+)\\s+0\\s+R"));
    trailer.infoObject = info.hasMatch() ? info.captured(1).toLongLong() : 0;
    return trailer.size > 0 && trailer.xref >= 0 && trailer.xref < pdf.size();
}

} // namespace

QByteArray PdfTextString(const QString& text)
{
    QByteArray hex = "<FEFF";
    for (const QChar c : text)
        hex += QByteArray::number(c.unicode() | 0x10000, 16).mid(1).toUpper();
    return hex + '>';
}

QByteArray PdfDate(const QDateTime& time)
{
    const int offset = time.offsetFromUtc();
    QByteArray date = "(D:" + time.toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1();
    if (offset == 0) {
        date += 'Z';
    } else {
        const int minutes = qAbs(offset) / 60;
        date += (offset < 0 ? '-' : '+') + QByteArray::number(minutes / 60 + 100).mid(1) + '\'' +
                QByteArray::number(minutes % 60 + 100).mid(1) + '\'';
    }
    return date + ')';
}

void StampCreationDate(QByteArray& pdf, const QDateTime& created)
{
    static const QByteArray key = "/CreationDate (D:";
    const qsizetype at = pdf.indexOf(key);
    const qsizetype close = at < 0 ? -1 : pdf.indexOf(')', at + key.size());
    if (close < 0 || close - (at + key.size()) > 32)
        return;
    const QDateTime utc = created.isValid() ? created.toUTC() : QDateTime(QDate(1980, 1, 1), QTime(0, 0), Qt::UTC);
    QByteArray value = utc.toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1();
    // Qt writes "Z" or an offset such as "+01'00'": keep the length, say UTC.
    const qsizetype rest = close - (at + key.size()) - value.size();
    if (rest == 1)
        value += 'Z';
    else if (rest == 7)
        value += "+00'00'";
    else
        return;
    pdf.replace(at + key.size(), value.size(), value);
}

QByteArray PdfInformationUpdate(const QByteArray& pdf, const DocumentInfo& info, const QString& creator,
                                const QString& producer)
{
    Trailer trailer;
    if (!readTrailer(pdf, trailer))
        return {};
    // The dictionary keeps its object number when the file has one; else it is
    // a new object.
    const qint64 object = trailer.infoObject > 0 ? trailer.infoObject : trailer.size;
    const qint64 size = qMax(trailer.size, object + 1);

    QByteArray update;
    if (!pdf.endsWith('\n'))
        update += '\n';
    const qint64 objectOffset = pdf.size() + update.size();
    update += QByteArray::number(object) + " 0 obj\n<<\n";
    if (!info.title.isEmpty())
        update += "/Title " + PdfTextString(info.title) + '\n';
    if (!info.author.isEmpty())
        update += "/Author " + PdfTextString(info.author) + '\n';
    update += "/Creator " + PdfTextString(creator) + '\n';
    update += "/Producer " + PdfTextString(producer) + '\n';
    if (info.created.isValid())
        update += "/CreationDate " + PdfDate(info.created) + '\n';
    update += ">>\nendobj\n";

    const qint64 xrefOffset = pdf.size() + update.size();
    // Each entry of the table is exactly 20 bytes, its line end included.
    update += "xref\n" + QByteArray::number(object) + " 1\n" +
              QByteArray::number(objectOffset).rightJustified(10, '0') + " 00000 n \n";
    update += "trailer\n<<\n/Size " + QByteArray::number(size) + "\n/Info " + QByteArray::number(object) +
              " 0 R\n/Root " + trailer.root + "\n/Prev " + QByteArray::number(trailer.xref) + "\n>>\nstartxref\n" +
              QByteArray::number(xrefOffset) + "\n%%EOF\n";
    return update;
}

} // namespace qm::engine
