#include "FuzzReaders.h"
#include "tests/common/DocumentWriters.h"

#include "tests/common/RtfReader.h"

#include "convert/common/HeaderScan.h"
#include "convert/common/MessagePreparation.h"
#include "engine/input/OpenDocument.h"
#include "engine/input/calendar/EventBlock.h"
#include "engine/input/calendar/ICalendarReader.h"
#include "engine/input/calendar/RecurrenceWords.h"
#include "engine/input/outlook/CompressedRtf.h"
#include "engine/input/outlook/RecurrencePattern.h"
#include "engine/input/outlook/TimeZoneRules.h"
#include "engine/input/pst/PstInput.h"
#include "engine/input/outlook/OutlookInput.h"
#include "engine/input/outlook/RtfEncapsulation.h"
#include "engine/input/outlook/RtfImport.h"
#include "engine/output/rtf/RtfWriter.h"
#include "support/ApplicationError.h"
#include "support/GuardedSteps.h"

#include <QByteArray>
#include <QGuiApplication>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace qm::test {

namespace {

class SilentBoxes : public MessageBoxes {
public:
    BoxAnswer show(const BoxRequest&) override { return BoxAnswer::Ok; }
};

QByteArray bytesOf(const std::uint8_t* data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// A message file as the converter opens it: the header block inserted, then
// the engine's reader and its RTF writer; the file as given too when the
// insertion changed it.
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

const QByteArray mimeHead = "From: a@example.org\r\nTo: b@example.org\r\nSubject: fuzz\r\n"
                            "MIME-Version: 1.0\r\n";

// One base64 body part of a multipart message.
QByteArray part(const QByteArray& headers, const QByteArray& body)
{
    return "--b\r\n" + headers + "Content-Transfer-Encoding: base64\r\n\r\n"
        + body.toBase64(QByteArray::Base64Encoding) + "\r\n";
}

// ---- .msg files ------------------------------------------------------------

// A .msg file as the MIME message the converter turns it into.
void fuzzMsg(const std::uint8_t* data, std::size_t size)
{
    QByteArray mime;
    try {
        mime = engine::OutlookMessageAsMime(bytesOf(data, size));
    } catch (const Failure&) {
        return;
    }
    openAndSave(mime);
}

// ---- TNEF streams ----------------------------------------------------------

// A TNEF stream goes in as the winmail.dat of a MIME message, as mail brings it.
void fuzzTnef(const std::uint8_t* data, std::size_t size)
{
    openAndSave(mimeHead + "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
                + part("Content-Type: application/ms-tnef; name=\"winmail.dat\"\r\n", bytesOf(data, size))
                + "--b--\r\n");
}

// ---- RTF bodies ------------------------------------------------------------

bool compressedRtf(const QByteArray& bytes)
{
    return bytes.size() >= 16 && (bytes.mid(8, 4) == "LZFu" || bytes.mid(8, 4) == "MELA");
}

// An RTF body as a .msg file's body goes: the HTML or text it carries, else
// the RTF imported as HTML with its pictures as related parts.
void rtfBody(const QByteArray& rtf)
{
    const engine::outlook::EncapsulatedBody original = engine::outlook::Deencapsulate(rtf);
    if (original.kind != engine::outlook::EncapsulatedBody::None)
        openAndSave(original.content.toUtf8());
    const engine::outlook::ImportedRtf imported = engine::outlook::ImportRtf(rtf, QStringLiteral("fuzz"));
    if (imported.pictures.empty())
        return openAndSave(imported.html.toUtf8());
    QByteArray mime = mimeHead + "Content-Type: multipart/related; boundary=\"b\"\r\n\r\n"
        + part("Content-Type: text/html; charset=utf-8\r\n", imported.html.toUtf8());
    for (const engine::outlook::RtfPicture& picture : imported.pictures)
        mime += part("Content-Type: " + picture.mimeType + "\r\nContent-ID: <" + picture.contentId.toUtf8() + ">\r\n",
                     picture.data);
    openAndSave(mime + "--b--\r\n");
}

// Compressed RTF (its 16-byte header names LZFu or MELA) is decompressed
// first, within a budget several times the largest seed; anything else is
// taken as RTF.
void fuzzRtf(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = bytesOf(data, size);
    if (!compressedRtf(bytes))
        return rtfBody(bytes);
    const engine::outlook::DecompressedRtf rtf = engine::outlook::DecompressRtf(bytes, qint64(16) << 20);
    if (rtf.damage.isEmpty())
        rtfBody(rtf.rtf);
}

// ---- message files ---------------------------------------------------------

void fuzzMime(const std::uint8_t* data, std::size_t size) { openAndSave(bytesOf(data, size)); }

// ---- iCalendar text ----------------------------------------------------------

// The calendar's events as the event block shows them, and the text as the
// text/calendar part of a meeting request.
void fuzzCalendar(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = bytesOf(data, size);
    const engine::calendar::CalendarContent content = engine::calendar::ReadICalendar(bytes);
    engine::calendar::EventsHtml(content.events, content.eventsLeftOut);
    openAndSave(mimeHead + "Content-Type: multipart/alternative; boundary=\"b\"\r\n\r\n"
                + part("Content-Type: text/plain; charset=utf-8\r\n", "A meeting.")
                + part("Content-Type: text/calendar; charset=utf-8; method=REQUEST\r\n", bytes) + "--b--\r\n");
}

// ---- Outlook archives --------------------------------------------------------

// Every item of an archive in memory, each written as MIME and converted.
void fuzzArchive(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = bytesOf(data, size);
    try {
        engine::ReadEveryPstItem(bytes, [](const QByteArray& mime) { openAndSave(mime); });
    } catch (const Failure&) {
    }
}

// ---- appointments' blobs -------------------------------------------------------

// The first byte says which blob the rest is: a recurrence pattern, a
// time-zone definition or the older single rule; each is read and said in words.
void fuzzAppointment(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return;
    const QByteArray blob = bytesOf(data + 1, size - 1);
    switch (data[0] % 3) {
    case 0: {
        const engine::outlook::RecurrencePatternRead read = engine::outlook::ReadRecurrencePattern(blob);
        if (read.damage.isEmpty())
            engine::calendar::RecurrenceInWords(read.recurrence);
        break;
    }
    default: {
        const engine::outlook::ZoneDefinition zone =
            data[0] % 3 == 1 ? engine::outlook::ReadZoneDefinition(blob) : engine::outlook::ReadZoneStruct(blob);
        for (const int year : {1601, 1970, 2023, 2100, 9999})
            for (const int month : {1, 3, 6, 10, 12})
                engine::outlook::OffsetAt(zone, QDateTime(QDate(year, month, 28), QTime(1, 30), Qt::UTC));
        break;
    }
    }
}

} // namespace

const QList<FuzzReader>& FuzzReaders()
{
    static const QList<FuzzReader> readers{
        {"msg", &fuzzMsg},
        {"tnef", &fuzzTnef},
        {"rtf", &fuzzRtf},
        {"mime", &fuzzMime},
        {"calendar", &fuzzCalendar},
        {"archive", &fuzzArchive},
        {"appointment", &fuzzAppointment},
    };
    return readers;
}

const FuzzReader* FuzzReaderNamed(const char* name)
{
    for (const FuzzReader& reader : FuzzReaders())
        if (std::strcmp(reader.name, name) == 0)
            return &reader;
    return nullptr;
}

void FuzzInitialize(int* argc, char*** argv)
{
    if (QCoreApplication::instance())
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static std::unique_ptr<QGuiApplication> app(new QGuiApplication(*argc, *argv));
}

} // namespace qm::test
