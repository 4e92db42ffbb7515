// Pictures of the RTF writer: JPEG passed through, other formats as PNG,
// sizes from the document or the picture, scaled to the page.

#include "RtfTestDocuments.h"
#include "tests/common/DocumentWriters.h"
#include "tests/common/TestSupport.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTest>

using namespace qm;
using namespace qm::test;

namespace {

// A4 page width in twips less two margins of 1440 twips each (one inch), which gives 9026 twips of
// text width.
constexpr int A4TextWidth = 11906 - 2 * 1440;

QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QImage filled(int width, int height, QColor color)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// A 1x1 red GIF.
const QByteArray RedGif = QByteArray::fromHex(
    "47494638396101000100800000ff000000000021f90401000000002c00000000010001000002024401003b");

// The resource is added before the HTML is set, so the img element finds its picture by that name
// instead of loading anything.
RtfReader RtfWithImage(const QString& html, const QString& name, const QVariant& resource)
{
    engine::EngineDocument document = DocumentFromHtml(QString());
    document.text->addResource(QTextDocument::ImageResource, QUrl(name), resource);
    document.text->setHtml(html);
    return RtfReader(engine::WriteRtf(document));
}

} // namespace

class RtfImagesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }

    void jpegAndPngPassThroughByteForByte_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("blip");
        // Pictures of 40 × 30 px give goal sizes of 600 × 450 twips at 15 twips per pixel.
        QTest::newRow("JPEG") << encoded(filled(40, 30, Qt::blue), "JPG") << QByteArray("jpegblip");
        // Written at the slowest deflate level, so that converting it again
        // would give other bytes.
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        writer.setQuality(0);
        QVERIFY(writer.write(filled(40, 30, Qt::blue)));
        QTest::newRow("PNG") << png << QByteArray("pngblip");
    }
    void jpegAndPngPassThroughByteForByte()
    {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, blip);
        const RtfReader rtf = RtfWithImage(QStringLiteral("<p>a<img src='cid:photo'>b</p>"),
                                           QStringLiteral("cid:photo"), file);
        QVERIFY(rtf.balanced());
        const auto pictures = rtf.pictures();
        QCOMPARE(pictures.size(), 1);
        QCOMPARE(pictures[0].blip, blip);
        QCOMPARE(pictures[0].data, file);
        // The size comes from the picture itself, as the img element has no width or height.
        QCOMPARE(pictures[0].goalWidth, 600);
        QCOMPARE(pictures[0].goalHeight, 450);
        // The picture adds no text to the body, so the text on either side joins as "ab".
        QCOMPARE(rtf.bodyText(), QStringLiteral("ab"));
    }

    void otherFormatsBecomePng_data()
    {
        QTest::addColumn<QVariant>("resource");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QColor>("color");
        // Each row checks that decoding the written PNG gives back the source size and colour,
        // whatever the input format.
        QTest::newRow("GIF") << QVariant(RedGif) << QSize(1, 1) << QColor(Qt::red);
        QTest::newRow("BMP") << QVariant(encoded(filled(3, 2, Qt::green), "BMP")) << QSize(3, 2) << QColor(Qt::green);
        QTest::newRow("PNG") << QVariant(encoded(filled(5, 4, Qt::blue), "PNG")) << QSize(5, 4) << QColor(Qt::blue);
        QTest::newRow("QImage") << QVariant(filled(6, 2, Qt::yellow)) << QSize(6, 2) << QColor(Qt::yellow);
        // Only added when the installed Qt image plugins can read WebP.
        if (QImageReader::supportedImageFormats().contains("webp"))
            QTest::newRow("WebP") << QVariant(encoded(filled(7, 3, Qt::red), "WEBP")) << QSize(7, 3) << QColor(Qt::red);
    }
    void otherFormatsBecomePng()
    {
        QFETCH(QVariant, resource);
        QFETCH(QSize, size);
        QFETCH(QColor, color);
        const RtfReader rtf = RtfWithImage(QStringLiteral("<img src='pic'>"), QStringLiteral("pic"), resource);
        const auto pictures = rtf.pictures();
        QCOMPARE(pictures.size(), 1);
        QCOMPARE(pictures[0].blip, QByteArray("pngblip"));
        QVERIFY(pictures[0].data.startsWith("\x89PNG\r\n\x1A\n"));
        const QImage decoded = QImage::fromData(pictures[0].data, "PNG");
        QCOMPARE(decoded.size(), size);
        const QColor pixel = decoded.pixelColor(0, 0);
        // A tolerance of under 8 per channel allows for colour shifts during decoding and
        // conversion.
        QVERIFY2(qAbs(pixel.red() - color.red()) < 8 && qAbs(pixel.green() - color.green()) < 8
                     && qAbs(pixel.blue() - color.blue()) < 8,
                 qPrintable(pixel.name()));
        QCOMPARE(pictures[0].goalWidth, size.width() * 15);
        // the same conversion twice gives the same bytes
        QCOMPARE(RtfWithImage(QStringLiteral("<img src='pic'>"), QStringLiteral("pic"), resource).rtf(), rtf.rtf());
    }

    void sizeFromDocumentOrPicture_data()
    {
        QTest::addColumn<QString>("attributes");
        QTest::addColumn<QSize>("pixels");
        QTest::addColumn<QSize>("goal");
        // A 200 × 100 px picture at 15 twips per pixel gives 3000 × 1500 twips.
        QTest::newRow("own size") << "" << QSize(200, 100) << QSize(3000, 1500);
        QTest::newRow("width and height") << "width=50 height=60" << QSize(200, 100) << QSize(750, 900);
        QTest::newRow("width keeps ratio") << "width=100" << QSize(200, 100) << QSize(1500, 750);
        // With only a height of 20 px, the width keeps the 2:1 ratio at 40 px, which gives 600 ×
        // 300 twips.
        QTest::newRow("height keeps ratio") << "height=20" << QSize(200, 100) << QSize(600, 300);
        // 2000 px would be 30000 twips, wider than the 9026 text width, so it shrinks to 9026 ×
        // 4513 with the ratio kept.
        QTest::newRow("scaled to page width") << "" << QSize(2000, 1000) << QSize(A4TextWidth, A4TextWidth / 2);
        // The asked 1000 × 100 px is 15000 × 1500 twips, which shrinks to 9026 wide and about
        // 902.6 high.
        QTest::newRow("asked size scaled too") << "width=1000 height=100" << QSize(10, 10) << QSize(A4TextWidth, A4TextWidth / 10);
    }
    void sizeFromDocumentOrPicture()
    {
        QFETCH(QString, attributes);
        QFETCH(QSize, pixels);
        QFETCH(QSize, goal);
        const QByteArray jpeg = encoded(filled(pixels.width(), pixels.height(), Qt::gray), "JPG");
        const RtfReader rtf = RtfWithImage(QStringLiteral("<img src='p.jpg' %1>").arg(attributes),
                                           QStringLiteral("p.jpg"), jpeg);
        const auto pictures = rtf.pictures();
        QCOMPARE(pictures.size(), 1);
        // A difference of one twip is allowed for rounding, as in the 902.6 height of the last
        // row.
        QVERIFY(qAbs(pictures[0].goalWidth - goal.width()) <= 1);
        QVERIFY(qAbs(pictures[0].goalHeight - goal.height()) <= 1);
    }

    void pictureInCellFitsTheCell()
    {
        const QByteArray jpeg = encoded(filled(800, 400, Qt::gray), "JPG");
        const RtfReader rtf = RtfWithImage(
            QStringLiteral("<table width=200 cellpadding=0><tr><td><img src='p'></td></tr></table>"),
            QStringLiteral("p"), jpeg);
        const auto pictures = rtf.pictures();
        QCOMPARE(pictures.size(), 1);
        // The cell is 200 px wide with no padding, so 3000 twips; the 800 × 400 picture shrinks to
        // 3000 × 1500.
        QCOMPARE(pictures[0].goalWidth, 3000);
        QCOMPARE(pictures[0].goalHeight, 1500);
    }

    void unreadablePictureShowsItsAltText()
    {
        // The resource bytes are not a readable image, so the writer puts the alt text where the
        // picture would be.
        const RtfReader rtf = RtfWithImage(QStringLiteral("<p>a<img src='bad' alt='[logo]'>b</p>"),
                                           QStringLiteral("bad"), QByteArray("not a picture"));
        QVERIFY(rtf.pictures().isEmpty());
        QCOMPARE(rtf.bodyText(), QStringLiteral("a[logo]b"));
    }

    void localFilesAreNeverRead()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("secret.png"));
        writeFile(path, encoded(filled(4, 4, Qt::red), "PNG"));
        // A real PNG lies at a plain path and at a file URL; the document has no resource under
        // those names, so neither may end up as a picture.
        for (const QString& src : {path, QUrl::fromLocalFile(path).toString()}) {
            engine::EngineDocument document = DocumentFromHtml(QStringLiteral("<img src='%1'>").arg(src));
            const RtfReader rtf(engine::WriteRtf(document));
            QVERIFY(rtf.balanced());
            QVERIFY2(rtf.pictures().isEmpty(), qPrintable(src));
            // The writer must also leave the QTextDocument without a parent.
            QVERIFY(document.text->parent() == nullptr);
        }
    }

    void repeatedPictureIsWrittenEachTime()
    {
        const QByteArray png = encoded(filled(2, 2, Qt::red), "PNG");
        // The same resource is used twice: the first copy passes through byte for byte, and the
        // second takes its own width of 30 px, which is 450 twips.
        const RtfReader rtf = RtfWithImage(QStringLiteral("<img src='p'> <img src='p' width=30>"),
                                           QStringLiteral("p"), png);
        const auto pictures = rtf.pictures();
        QCOMPARE(pictures.size(), 2);
        QCOMPARE(pictures[0].data, png);
        QCOMPARE(pictures[1].goalWidth, 450);
    }
};

QTEST_MAIN(RtfImagesTest)
#include "tst_RtfImages.moc"
