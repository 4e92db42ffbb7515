#include "FuzzOpenSave.h"
#include "tests/common/DocumentWriters.h"

#include "tests/common/RtfReader.h"

#include "convert/HeaderScan.h"
#include "convert/MessagePreparation.h"
#include "engine/input/OpenDocument.h"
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

void FuzzOpenAndSave(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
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

} // namespace qm::test
