// The body formats of Outlook messages: compressed RTF, HTML and text carried
// in RTF, and RTF of its own imported as HTML, on well-formed and on hostile
// input.
#include "OutlookFixtures.h"
#include "RtfSamples.h"

#include "engine/input/outlook/CompressedRtf.h"
#include "engine/input/outlook/RtfEncapsulation.h"
#include "engine/input/outlook/RtfImport.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextTable>
#include <QtEndian>

using namespace qm::engine::outlook;
using namespace qm::test::outlook;

namespace {

// Builds a compressed-RTF stream: a 16-byte header of compressed size, raw size, four-byte type
// and RtfCrc of the payload, then the payload. The first field counts the 12 header bytes after
// it, so a 2-byte payload stores 14.
QByteArray header(quint32 dataSize, quint32 rawSize, const QByteArray& type, const QByteArray& data)
{
    QByteArray h(16, '\0');
    qToLittleEndian<quint32>(dataSize + 12, h.data());
    qToLittleEndian<quint32>(rawSize, h.data() + 4);
    h.replace(8, 4, type);
    qToLittleEndian<quint32>(RtfCrc(data.constData(), data.size()), h.data() + 12);
    return h + data;
}

// The imported body as Qt's HTML import reads it, its pictures by Content-ID.
struct Imported {
    ImportedRtf rtf;
    std::unique_ptr<QTextDocument> document = std::make_unique<QTextDocument>();

    // Each picture is registered as an image resource under cid:<contentId> before setHtml, so the
    // img tags in the imported HTML resolve to the decoded pictures.
    explicit Imported(const QByteArray& body, const RtfBudget& budget = {}) : rtf(ImportRtf(body, QStringLiteral("p"), budget))
    {
        for (const RtfPicture& p : rtf.pictures)
            document->addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("cid:") + p.contentId),
                                  QImage::fromData(p.data));
        document->setHtml(rtf.html);
    }

    // The format of the first character of `text`.
    QTextCharFormat formatOf(const QString& text) const
    {
        const QTextCursor found = document->find(text);
        // A missing text gives a default format, so the caller's comparison fails instead of
        // crashing.
        if (found.isNull())
            return {};
        QTextCursor at(document.get());
        // charFormat reports the character before the cursor, so the cursor is placed one past the
        // match's start; at selectionStart it would report whatever precedes the match.
        at.setPosition(found.selectionStart() + 1);
        return at.charFormat();
    }

    // find gives a null cursor when the text is absent, and its block is then invalid, which the
    // callers' comparisons catch.
    QTextBlock blockOf(const QString& text) const { return document->find(text).block(); }
};


} // namespace

class TestOutlookBody : public QObject {
    Q_OBJECT

private slots:
    // References into the preloaded dictionary and into what was written.
    void decompressesReferences()
    {
        // The raw size of 24 passed below is the length of the expected text; the second "hello"
        // must come from a reference to bytes already written.
        const QByteArray data = QByteArray::fromHex("81" "0009" "2068656c6c6f" "0da4" "02" "7d" "0e70");
        const DecompressedRtf rtf = DecompressRtf(header(quint32(data.size()), 24, "LZFu", data));
        QVERIFY2(rtf.damage.isEmpty(), qPrintable(rtf.damage));
        QCOMPARE(rtf.rtf, QByteArray("{\\rtf1\\ansi hello hello}"));
        // The example the format's documentation gives.
        const QByteArray example = QByteArray::fromHex("2d0000002b0000004c5a4675f1c5c7a703000a0072637067313235423"
                                                       "20af32068656c090020627705b06c647d0a800fa0");
        QCOMPARE(DecompressRtf(example).rtf, QByteArray("{\\rtf1\\ansi\\ansicpg1252\\pard hello world}\r\n"));
        // Long enough that the dictionary wraps; and stored without compression.
        QByteArray longRtf = "{\\rtf1 ";
        for (int i = 0; i < 1000; ++i)
            longRtf += "word" + QByteArray::number(i) + ' ';
        longRtf += '}';
        // A thousand words are far longer than the 4096-byte dictionary, so write positions wrap
        // while the literal-only compressor's output is read back.
        QCOMPARE(DecompressRtf(CompressedRtf(longRtf)).rtf, longRtf);
        // MELA stores the text uncompressed, so both size fields equal the text length and the
        // payload must come back unchanged.
        QCOMPARE(DecompressRtf(header(quint32(longRtf.size()), quint32(longRtf.size()), "MELA", longRtf)).rtf, longRtf);
    }

    void damagedCompressedRtf_data()
    {
        QTest::addColumn<QByteArray>("compressed");
        QTest::addColumn<qint64>("budget");
        QTest::addColumn<QString>("reason");
        const QByteArray good = CompressedRtf("{\\rtf1 some text}");
        QByteArray flipped = good;
        // Flipping one bit inside the payload, past the 16-byte header, leaves the stored CRC no
        // longer matching.
        flipped[20] = char(flipped[20] ^ 0x20);
        QTest::newRow("checksum") << flipped << MaxRtfSize << "checksum";
        // Dropping the last 3 bytes leaves the header's size claiming more than follows.
        QTest::newRow("cut short") << good.left(good.size() - 3) << MaxRtfSize << "claims";
        QByteArray unknown = good;
        // The compression type sits at bytes 8 to 11 of the header.
        unknown.replace(8, 4, "ABCD");
        QTest::newRow("unknown type") << unknown << MaxRtfSize << "compression type";
        // A budget of 5 bytes is smaller than the 17 decompressed bytes of the text.
        QTest::newRow("larger than its budget") << good << qint64(5) << "more than 5";
        // Each reference of 2 bytes gives 17: a small input that would grow far.
        QByteArray bomb;
        // The decoder's write position starts after the preloaded dictionary; tracking it here
        // lets each offset avoid the write position.
        int write = int(RtfDictionaryStart().size());
        for (int i = 0; i < 2000; ++i) {
            // A control byte of 0xFF flags all 8 following tokens as references, so each group is
            // 17 input bytes: 2000 groups are 34000 bytes that would expand to 2000 × 8 × 17 =
            // 272000, past the 100000 budget.
            bomb += char(0xFF);
            // Each reference copies 17 bytes (length nibble 15 plus 2), so the write position
            // moves 17 modulo 4096 per reference.
            for (int k = 0; k < 8; ++k, write = (write + 17) % 4096) {
                const int offset = (write + 2048) % 4096; // never the end mark
                // The 12-bit offset splits into its high 8 bits in the first byte and its low 4
                // bits beside the length nibble 0xF in the second.
                bomb += char(offset >> 4);
                bomb += char(((offset & 0xF) << 4) | 0xF);
            }
        }
        QTest::newRow("grows past its budget") << header(quint32(bomb.size()), 100000, "LZFu", bomb) << qint64(100000)
                                               << "more than 100000";
        // Two payload bytes end before the reference they announce is complete.
        QTest::newRow("ends inside a reference") << header(2, 10, "LZFu", QByteArray::fromHex("0100")) << MaxRtfSize
                                                 << "inside a reference";
    }

    void damagedCompressedRtf()
    {
        QFETCH(QByteArray, compressed);
        QFETCH(qint64, budget);
        QFETCH(QString, reason);
        const DecompressedRtf rtf = DecompressRtf(compressed, budget);
        // Damage must both name its reason and leave no text, not a partial result.
        QVERIFY2(rtf.damage.contains(reason), qPrintable(rtf.damage));
        QVERIFY(rtf.rtf.isEmpty());
    }

    // HTML back out of RTF: tags, text outside them in its font's code page,
    // Unicode escapes, what \htmlrtf marks as added left out, and an image tag
    // whose Content-ID form stands next to its original.
    void deencapsulatesHtml()
    {
        const QByteArray rtf = EncapsulatedHtmlSample();
        QCOMPARE(EncapsulationOf(rtf), EncapsulatedBody::Html);
        // Each \par inside an \htmltag gives \r\n, the \htmlrtf groups' font and bold switches are
        // dropped, and of the two image tags only the cid: form appears.
        QCOMPARE(Deencapsulate(rtf).content,
                 QStringLiteral("<html><head><style>\r\np { color: red }\r\n</style></head><body>\r\n<p title=\"\u0439\">"
                                "\u041F\u0440\u0438\u0432\u0435\u0442 \u20AC<b>bold</b>&lt;<img src=\"cid:pic@x\"></p></body></html>"));
    }

    void deencapsulatesText()
    {
        const QByteArray rtf = EncapsulatedTextSample();
        const EncapsulatedBody body = Deencapsulate(rtf);
        QCOMPARE(body.kind, EncapsulatedBody::Text);
        QCOMPARE(body.content, QStringLiteral("Line one\r\nStra\u00DFe\ttwo\r\n"));
        // ImportSample has neither \fromhtml1 nor \fromtext, so it counts as RTF of its own.
        QCOMPARE(Deencapsulate(ImportSample()).kind, EncapsulatedBody::None);
    }

    void importsRtfOfItsOwn()
    {
        const Imported imported(ImportSample());
        QVERIFY(!imported.rtf.leftOut);
        const QTextBlock title = imported.blockOf(QStringLiteral("Title"));
        QCOMPARE(title.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        QCOMPARE(imported.formatOf(QStringLiteral("Title")).fontWeight(), int(QFont::Bold));
        // \fs32 counts half-points, hence 16 points.
        QCOMPARE(imported.formatOf(QStringLiteral("Title")).fontPointSize(), 16.0);
        QCOMPARE(imported.formatOf(QStringLiteral("Plain")).fontWeight(), int(QFont::Normal));
        QCOMPARE(imported.formatOf(QStringLiteral("bold")).fontWeight(), int(QFont::Bold));
        QVERIFY(imported.formatOf(QStringLiteral("italic")).fontItalic());
        QVERIFY(imported.formatOf(QStringLiteral("underlined")).fontUnderline());
        QCOMPARE(imported.formatOf(QStringLiteral("red")).foreground().color(), QColor(255, 0, 0));
        QCOMPARE(imported.formatOf(QStringLiteral("mono")).fontFamilies().toStringList().value(0), QStringLiteral("Courier New"));
        // List items keep their markers, the symbol font's bullet as a bullet.
        QVERIFY2(imported.blockOf(QStringLiteral("First item")).text().startsWith(u"\u2022"),
                 qPrintable(imported.blockOf(QStringLiteral("First item")).text()));
        QVERIFY(imported.blockOf(QStringLiteral("Second item")).text().startsWith(u"2."));
        // \li720 gives the list paragraph a positive left indent.
        QVERIFY(imported.blockOf(QStringLiteral("First item")).blockFormat().leftMargin() > 0);
        // The table, two by two.
        QTextTable* table = QTextCursor(imported.blockOf(QStringLiteral("A1"))).currentTable();
        QVERIFY(table);
        QCOMPARE(table->rows(), 2);
        QCOMPARE(table->columns(), 2);
        // cellAt counts rows and columns from zero, so (1, 1) is B2.
        QCOMPARE(table->cellAt(1, 1).firstCursorPosition().block().text(), QStringLiteral("B2"));
        // A web link stays a link; a link to a local file is text.
        QCOMPARE(imported.formatOf(QStringLiteral("example")).anchorHref(), QStringLiteral("https://example.org/"));
        // The file: link keeps its text but loses its anchor.
        QVERIFY(!imported.formatOf(QStringLiteral("nowhere")).isAnchor());
        QVERIFY(imported.document->toPlainText().contains(QStringLiteral("Caf\u00E9 \u20AC end")));
    }

    // A picture shows when it is PNG or JPEG; a metafile shows its PNG
    // stand-in, and a stand-in is left out when the picture itself shows.
    void importsPictures_data()
    {
        QTest::addColumn<QByteArray>("rtf");
        QTest::addColumn<int>("pictures");
        const QByteArray png = PngPicture(2, 3, Qt::red).toHex();
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        // Qt's JPEG writer makes a real JPEG, turned to hex as \pict data expects.
        QImage(4, 4, QImage::Format_RGB32).save(&buffer, "JPG");
        jpeg = jpeg.toHex();
        QTest::newRow("png") << "{\\rtf1 {\\pict\\pngblip\\picw2\\pich3\\picwgoal300\\pichgoal450 " + png + "}}" << 1;
        QTest::newRow("jpeg") << "{\\rtf1 {\\pict\\jpegblip " + jpeg + "}}" << 1;
        // \binN takes N raw bytes, and png.size() / 2 is the byte count of the hex text.
        QTest::newRow("binary data") << "{\\rtf1 {\\pict\\pngblip\\bin" + QByteArray::number(png.size() / 2) + " " +
                                            QByteArray::fromHex(png) + "}}"
                                     << 1;
        // Only the PNG in \nonshppict can show, so one picture is expected.
        QTest::newRow("emf with png stand-in") << "{\\rtf1 {\\*\\shppict{\\pict\\emfblip 01000000}}{\\nonshppict{\\pict\\pngblip " + png + "}}}" << 1;
        // The PNG in \shppict shows, so the WMF in \nonshppict is left out.
        QTest::newRow("png with wmf stand-in") << "{\\rtf1 {\\*\\shppict{\\pict\\pngblip " + png + "}}{\\nonshppict{\\pict\\wmetafile8 0100}}}" << 1;
        // A metafile without a PNG beside it yields no picture.
        QTest::newRow("metafile alone") << QByteArray("{\\rtf1 {\\pict\\wmetafile8 0100090000}}") << 0;
    }

    void importsPictures()
    {
        QFETCH(QByteArray, rtf);
        QFETCH(int, pictures);
        const Imported imported(rtf);
        QCOMPARE(int(imported.rtf.pictures.size()), pictures);
        for (const RtfPicture& p : imported.rtf.pictures) {
            // Every picture kept must be referenced by its cid: URL in the HTML and decode as an
            // image.
            QVERIFY(imported.rtf.html.contains(QStringLiteral("cid:") + p.contentId));
            QVERIFY(!QImage::fromData(p.data).isNull());
        }
    }

    // Hostile RTF ends in bounded time and size, with a note where a budget cut.
    void hostileRtfKeepsToItsBudgets_data()
    {
        QTest::addColumn<QByteArray>("rtf");
        QTest::addColumn<bool>("leftOut");
        QTest::addColumn<int>("maxCells");
        // 200000 groups are opened and none is closed.
        QTest::newRow("groups without end") << "{\\rtf1 " + QByteArray("{a").repeated(200000) << true << 0;
        // \bin claims two billion bytes, but only 3 follow.
        QTest::newRow("binary data past the end") << QByteArray("{\\rtf1 {\\pict\\pngblip\\bin2000000000 abc}}") << false << 0;
        QTest::newRow("escapes at their limits") << QByteArray("{\\rtf1\\uc99999 \\u-99999999999?\\u70000 x\\'zz\\f999999999999 y}")
                                                 << false << 0;
        // Only 63 of the thousand cells may become <td> elements.
        QTest::newRow("a row of a thousand cells") << "{\\rtf1 \\trowd\\pard\\intbl " + QByteArray("x\\cell ").repeated(1000) + "\\row}"
                                                   << false << 63;
        // 300000 copies of 8 hex digits are 1200000 bytes, past the 1048576-byte picture budget
        // set below.
        QTest::newRow("a picture past its budget") << "{\\rtf1 {\\pict\\pngblip " + QByteArray("89504e47").repeated(300000) + "}}"
                                                   << true << 0;
        // 400000 bold switches produce far more formatting than the 4 MiB HTML budget allows, so
        // the importer must note what it left out.
        QTest::newRow("formatting on every letter") << "{\\rtf1 " + QByteArray("\\b a\\b0 b").repeated(400000) + "}" << true << 0;
    }

    void hostileRtfKeepsToItsBudgets()
    {
        QFETCH(QByteArray, rtf);
        QFETCH(bool, leftOut);
        QFETCH(int, maxCells);
        RtfBudget budget;
        budget.pictureBytes = 1 << 20;
        budget.html = 4 << 20;
        const ImportedRtf imported = ImportRtf(rtf, QStringLiteral("p"), budget);
        QCOMPARE(imported.leftOut, leftOut);
        // The HTML may overrun its budget only by less than 1000 characters.
        QVERIFY(imported.html.size() < budget.html + 1000);
        QVERIFY(imported.pictures.empty());
        if (maxCells > 0)
            QCOMPARE(imported.html.count(QStringLiteral("<td")), maxCells);
    }
};

int main(int argc, char** argv)
{
    // A QGuiApplication is built here instead of using QTEST_GUILESS_MAIN, since QTextDocument and
    // QImage decoding are used throughout.
    QGuiApplication app(argc, argv);
    TestOutlookBody test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_outlook_body.moc"
