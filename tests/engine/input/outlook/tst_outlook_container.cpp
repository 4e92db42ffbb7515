// The .msg container: what our writer lays out reads back whatever the sector
// size, and a damaged or hostile compound file fails with its reason, quickly,
// instead of hanging, crashing or growing without end.
#include "OutlookFixtures.h"

#include "engine/input/outlook/CompoundFile.h"
#include "engine/input/outlook/MsgReader.h"
#include "engine/input/outlook/TnefReader.h"
#include "support/Failure.h"

#include <QTest>
#include <QtEndian>

#include <functional>

using namespace qm;
using namespace qm::engine::outlook;
using namespace qm::test::outlook;

namespace {

// Where things are in a compound file our writer made (version 3, 512-byte
// sectors): the allocation table, the directory, and an entry by name.
struct Layout {
    // A reference, so every set32 and truncate changes the caller's bytes.
    QByteArray& file;
    // Sector n starts after the 512-byte header: sector 0 at 512, sector 3 at 2048.
    qint64 sector(quint32 n) const { return 512 + qint64(n) * 512; }
    quint32 u32(qint64 at) const { return qFromLittleEndian<quint32>(file.constData() + at); }
    void set32(qint64 at, quint32 v) { qToLittleEndian(v, file.data() + at); }
    // Header offset 76 lists the allocation-table sectors, each holding 128 four-byte entries;
    // entry 300 lies in the third listed sector at byte 4 × 44 = 176.
    qint64 fatEntry(quint32 n) const { return sector(u32(76 + 4 * (n / 128))) + 4 * (n % 128); }
    quint32 next(quint32 n) const { return u32(fatEntry(n)); }
    // The directory entry of that name (the first one found).
    qint64 entry(const QString& name) const
    {
        // The directory's first sector is at header offset 48, values from 0xFFFFFFFA up end the
        // chain, and each 512-byte sector holds four 128-byte entries.
        for (quint32 s = u32(48); s < 0xFFFFFFFA; s = next(s))
            for (int i = 0; i < 4; ++i) {
                const qint64 at = sector(s) + 128 * i;
                // The name is UTF-16 at the entry's start; the byte count at offset 64 includes
                // the terminator, hence / 2 - 1, and max keeps an empty entry's 0 from going
                // negative.
                const QString found = QString::fromUtf16(reinterpret_cast<const char16_t*>(file.constData() + at),
                                                          std::max(0, qFromLittleEndian<quint16>(file.constData() + at + 64) / 2 - 1));
                if (found == name)
                    return at;
            }
        return -1;
    }
};

// The large attachment, 20000 bytes, goes to sectors of its own while "small" stays in the mini
// stream, so both storage paths are read.
Message withLargeAttachment(int size)
{
    Message m;
    m.props = {Unicode(pid::Subject, QStringLiteral("Quarterly figures")), Unicode(pid::Body, QStringLiteral("See the table."))};
    m.recipients = {Recipient(QStringLiteral("Ann"), QStringLiteral("ann@example.org"))};
    QByteArray data(size, '\0');
    for (int i = 0; i < size; ++i)
        data[i] = char(i * 7);
    m.attachments = {FileAttachment(QStringLiteral("figures.bin"), "application/octet-stream", data),
                     FileAttachment(QStringLiteral("note.txt"), "text/plain", "small")};
    return m;
}

QString failureOf(const std::function<void()>& action)
{
    // Only Failure is caught; an empty result means the action finished, and other exceptions
    // propagate.
    try {
        action();
    } catch (const Failure& failure) {
        return failure.description;
    }
    return {};
}

using Damage = std::function<void(Layout&)>;

// A TNEF stream of one message attribute with these bytes as its data.
QByteArray tnefWith(quint32 attribute, const QByteArray& data)
{
    // Four bytes of the TNEF signature and two zero bytes, then level byte 1 for a message
    // attribute.
    QByteArray out(6, '\0');
    qToLittleEndian<quint32>(0x223E9F78, out.data());
    out += char(1);
    QByteArray numbers(8, '\0');
    qToLittleEndian<quint32>(attribute, numbers.data());
    qToLittleEndian<quint32>(quint32(data.size()), numbers.data() + 4);
    quint16 sum = 0;
    // The checksum is the sum of the data bytes modulo 65536.
    for (char c : data)
        sum = quint16(sum + quint8(c));
    QByteArray checksum(2, '\0');
    qToLittleEndian<quint16>(sum, checksum.data());
    return out + numbers + data + checksum;
}

QByteArray u32s(std::initializer_list<quint32> values)
{
    QByteArray out;
    for (quint32 v : values) {
        QByteArray b(4, '\0');
        qToLittleEndian<quint32>(v, b.data());
        out += b;
    }
    return out;
}

} // namespace

// Registers Damage so a QTest data column can carry the lambdas.
Q_DECLARE_METATYPE(Damage)

class TestOutlookContainer : public QObject {
    Q_OBJECT

private slots:
    // Both sector sizes; values in the mini stream and in sectors of their own.
    void readsWhatWasWritten_data()
    {
        QTest::addColumn<int>("sectorSize");
        QTest::newRow("512") << 512;
        QTest::newRow("4096") << 4096;
    }

    void readsWhatWasWritten()
    {
        QFETCH(int, sectorSize);
        const Message written = withLargeAttachment(20000);
        const OutlookMessage read = ReadMsg(CompoundFile::fromBytes(WriteMsg(written, sectorSize)));
        QCOMPARE(read.properties.string(pid::Subject), QStringLiteral("Quarterly figures"));
        QCOMPARE(read.recipients.size(), size_t(1));
        QCOMPARE(read.recipients[0].string(pid::SmtpAddress), QStringLiteral("ann@example.org"));
        QCOMPARE(read.attachments.size(), size_t(2));
        QCOMPARE(read.attachments[0].data(), *written.attachments[0].data);
        QCOMPARE(read.attachments[1].data(), QByteArray("small"));
        QCOMPARE(read.attachments[1].properties.string(pid::AttachLongFilename), QStringLiteral("note.txt"));
    }

    void damagedFilesFailWithTheirReason_data()
    {
        QTest::addColumn<Damage>("damage");
        QTest::addColumn<QString>("reason");
        const auto attachment = QStringLiteral("__substg1.0_37010102");
        QTest::newRow("a stream's chain loops") << Damage([=](Layout& l) {
            // An entry's start sector is at offset 116 and its size at 120; entry gives the first
            // directory entry with this name.
            const quint32 first = l.u32(l.entry(attachment) + 116);
            // The second sector's allocation entry points back at the first, so the chain cycles.
            l.set32(l.fatEntry(l.next(first)), first);
        }) << "loops";
        QTest::newRow("a chain runs past the end") << Damage([=](Layout& l) {
            // Sector 0x00FFFFF0 lies far beyond the end of a file of about 20 KB.
            l.set32(l.fatEntry(l.u32(l.entry(attachment) + 116)), 0x00FFFFF0);
        }) << "past the end of the file";
        QTest::newRow("a stream claims more than the file") << Damage([=](Layout& l) {
            l.set32(l.entry(attachment) + 120, 0x7FFFFFF0);
        }) << "more than the file holds";
        QTest::newRow("the directory chain loops") << Damage([](Layout& l) {
            const quint32 first = l.u32(48);
            l.set32(l.fatEntry(first), first);
        }) << "loops";
        QTest::newRow("the directory tree loops") << Damage([](Layout& l) {
            // Offset 76 of the root entry is its child; entry 0 is the root itself.
            l.set32(l.sector(l.u32(48)) + 76, 0); // the root is its own child
        }) << "loops";
        QTest::newRow("an entry beyond the directory") << Damage([](Layout& l) {
            l.set32(l.sector(l.u32(48)) + 76, 100000);
        }) << "refers to entry";
        QTest::newRow("sectors of 128 bytes") << Damage([](Layout& l) {
            // Byte 30 is the sector shift, and 7 gives 2^7 = 128-byte sectors.
            l.file[30] = 7;
        }) << "neither 512 nor 4096";
        QTest::newRow("cut in half") << Damage([](Layout& l) {
            l.file.truncate(l.file.size() / 2);
        }) << "";
    }

    void damagedFilesFailWithTheirReason()
    {
        QFETCH(Damage, damage);
        QFETCH(QString, reason);
        QByteArray file = WriteMsg(withLargeAttachment(20000));
        Layout layout{file};
        damage(layout);
        const QString why = failureOf([&] {
            const OutlookMessage m = ReadMsg(CompoundFile::fromBytes(file));
            // Reading each attachment's data inside failureOf makes damage in those streams'
            // chains raise there too.
            for (const OutlookAttachment& a : m.attachments)
                a.data();
        });
        QVERIFY2(!why.isEmpty(), "the damaged file was read as whole");
        QVERIFY2(why.contains(reason), qPrintable(why));
    }

    // A compound file of another kind, and messages attached inside each other
    // without end, are refused too.
    void whatIsNoMessageIsRefused()
    {
        // The 600 extra bytes pass a 512-byte header's length, so refusal must come from the
        // content.
        QVERIFY(failureOf([] { CompoundFile::fromBytes("not a compound file at all, but longer than a header" + QByteArray(600, 'x')); })
                    .contains("no compound file"));
        const QByteArray document = WriteCompoundFile({{QStringLiteral("WordDocument"), QByteArray(5000, 'w')}});
        QVERIFY(failureOf([&] { ReadMsg(CompoundFile::fromBytes(document)); }).contains("holds no message"));
        Message deep;
        deep.props = {Unicode(pid::Subject, QStringLiteral("level"))};
        // Nesting MaxMessageDepth + 2 levels goes past the reader's limit.
        for (int i = 0; i < MaxMessageDepth + 2; ++i) {
            Message outer;
            outer.props = deep.props;
            Message::Attachment a;
            a.embedded = std::make_shared<Message>(deep);
            outer.attachments = {a};
            deep = outer;
        }
        QVERIFY(failureOf([&] { ReadMsg(CompoundFile::fromBytes(WriteMsg(deep))); }).contains("levels deep"));
    }

    // TNEF streams: every count and size is held against the bytes there are.
    void damagedTnefFailsWithItsReason_data()
    {
        QTest::addColumn<QByteArray>("tnef");
        QTest::addColumn<QString>("reason");
        constexpr quint32 Properties = 0x00069003;
        Message m;
        m.props = {Unicode(pid::Subject, QStringLiteral("Whole"))};
        m.attachments = {FileAttachment(QStringLiteral("a.bin"), "application/octet-stream", QByteArray(300, 'a'))};
        // 200 bytes cut off the 300-byte attachment's attribute partway.
        QTest::newRow("an attribute past the end") << WriteTnef(m).left(200) << "past its end";
        // 0x10000000 is 268435456, far more properties than 4 bytes of data can hold.
        QTest::newRow("more properties than bytes") << tnefWith(Properties, u32s({0x10000000})) << "claims 268435456 properties";
        QTest::newRow("more values than bytes") << tnefWith(Properties, u32s({1, 0x0037001E, 0x7FFFFFFF})) << "claims 2147483647 values";
        // One value whose claimed length of 5000 runs past the data.
        QTest::newRow("a value past the end") << tnefWith(Properties, u32s({1, 0x0037001E, 1, 5000})) << "ends inside a value";
        QTest::newRow("a type of no known size") << tnefWith(Properties, u32s({1, 0x00370099, 0})) << "unknown type";
        Message deep = m;
        for (int i = 0; i < MaxMessageDepth + 2; ++i) {
            Message outer;
            Message::Attachment a;
            a.embedded = std::make_shared<Message>(deep);
            outer.attachments = {a};
            deep = outer;
        }
        QTest::newRow("messages attached without end") << WriteTnef(deep) << "levels deep";
    }

    void damagedTnefFailsWithItsReason()
    {
        QFETCH(QByteArray, tnef);
        QFETCH(QString, reason);
        const QString why = failureOf([&] { ReadTnef(tnef); });
        QVERIFY2(why.contains(reason), qPrintable(why));
        // An undamaged stream must still read back both attachments.
        QCOMPARE(ReadTnef(WriteTnef(withLargeAttachment(1000))).attachments.size(), size_t(2));
    }

    // The named-property map: numbers and names in their property sets.
    void namedPropertyMap()
    {
        Message m;
        m.props = {Unicode(pid::Subject, QStringLiteral("Meeting")), Unicode(0x8001, QStringLiteral("Room 4")),
                   Unicode(0x8002, QStringLiteral("Quillmere 1.0"))};
        // One named property is identified by number, the other by name with no number.
        m.named = {{0x8001, PsetidAppointment(), 0x8208, {}}, {0x8002, PsInternetHeaders(), std::nullopt, QStringLiteral("x-mailer")}};
        const CompoundFile file = CompoundFile::fromBytes(WriteMsg(m));
        const QHash<quint16, PropertyName> names = ReadNamedProperties(file.root());
        QCOMPARE(names.size(), 2);
        QCOMPARE(names.value(0x8001), (PropertyName{PsetidAppointment(), 0x8208u, {}}));
        QCOMPARE(names.value(0x8002), (PropertyName{PsInternetHeaders(), std::nullopt, QStringLiteral("x-mailer")}));
        const OutlookMessage read = ReadMsg(file);
        // namedId maps a set and number back to the local id the property is stored under.
        const std::optional<quint16> location = read.properties.namedId({PsetidAppointment(), 0x8208u, {}});
        QVERIFY(location);
        QCOMPARE(read.properties.string(*location), QStringLiteral("Room 4"));
    }
};

// This test needs no GUI objects, so the GUI-less main suffices.
QTEST_GUILESS_MAIN(TestOutlookContainer)
#include "tst_outlook_container.moc"
