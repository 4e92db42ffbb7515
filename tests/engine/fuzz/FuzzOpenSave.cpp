#include "FuzzOpenSave.h"
#include "tests/common/DocumentWriters.h"

#include "tests/common/RtfReader.h"

#include "convert/HeaderScan.h"
#include "convert/MessagePreparation.h"
#include "engine/input/OpenDocument.h"
#include "engine/input/outlook/CompressedRtf.h"
#include "engine/input/outlook/OutlookInput.h"
#include "engine/input/outlook/RtfEncapsulation.h"
#include "engine/input/outlook/RtfImport.h"
#include "engine/input/outlook/TnefReader.h"
#include "engine/output/rtf/RtfWriter.h"
#include "support/ApplicationError.h"
#include "support/GuardedSteps.h"

#include <QByteArray>
#include <QGuiApplication>

#include <cstdlib>
#include <memory>

namespace qm::test {

namespace {

class SilentBoxes : public MessageBoxes {
public:
    BoxAnswer show(const BoxRequest&) override { return BoxAnswer::Ok; }
};

} // namespace

void FuzzInitialize(int* argc, char*** argv)
{
    if (QCoreApplication::instance())
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static std::unique_ptr<QGuiApplication> app(new QGuiApplication(*argc, *argv));
}

namespace {

void openAndSave(const QByteArray& bytes)
{
    SilentBoxes boxes;
    GuardedSteps run(boxes, QString::fromUtf16(location::PushButton2_Click));
    const QByteArray prepared = InsertHeaderBlock(bytes, ScanHeaderLines(bytes, run), run);
    for (const QByteArray* input : {&bytes, &prepared}) {
        try {
            const engine::EngineDocument document = engine::OpenDocumentFromBytes(*input);
            const QByteArray rtf = engine::WriteRtf(document);
            // Whatever the input, the writer must give one balanced RTF group.
            if (!rtf.startsWith("{\\rtf1") || !RtfReader(rtf).balanced())
                std::abort();
        } catch (const Failure&) {
        }
        if (prepared == bytes)
            break;
    }
}

// A TNEF stream goes in as the winmail.dat of a MIME message, as mail brings it.
QByteArray withTnefPart(const QByteArray& tnef)
{
    QByteArray mime = "From: a@example.org\r\nSubject: tnef\r\nMIME-Version: 1.0\r\n"
                      "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\n"
                      "Content-Type: application/ms-tnef\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    mime += tnef.toBase64(QByteArray::Base64Encoding) + "\r\n--b--\r\n";
    return mime;
}

// An RTF body: what it carries, and what it imports as.
void rtfBody(const QByteArray& rtf)
{
    engine::outlook::Deencapsulate(rtf);
    openAndSave(engine::outlook::ImportRtf(rtf, QStringLiteral("fuzz")).html.toUtf8());
}

} // namespace

// Outlook's formats, known by their first bytes, go through their readers
// first: a .msg file as the MIME it is converted into, a TNEF stream inside a
// message, compressed RTF and RTF as a message body.
void FuzzOpenAndSave(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (bytes.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) {
        try {
            openAndSave(engine::OutlookMessageAsMime(bytes));
        } catch (const Failure&) {
        }
        return;
    }
    if (engine::outlook::LooksLikeTnef(bytes))
        return openAndSave(withTnefPart(bytes));
    if (bytes.size() >= 16 && (bytes.mid(8, 4) == "LZFu" || bytes.mid(8, 4) == "MELA")) {
        const engine::outlook::DecompressedRtf rtf = engine::outlook::DecompressRtf(bytes, 1 << 20);
        if (rtf.damage.isEmpty())
            rtfBody(rtf.rtf);
        return;
    }
    if (bytes.startsWith("{\\rtf"))
        rtfBody(bytes);
    openAndSave(bytes);
}

} // namespace qm::test
