// Outlook archives read through libpff: the walk of the fixtures' folder trees
// in order, going on after any place of an earlier walk, items written as
// MIME and rendered with their blocks, and damaged archives refused or cut
// short with their reasons.
#include "engine/input/Inputs.h"
#include "engine/input/OpenDocument.h"
#include "engine/input/pst/PstInput.h"
#include "support/Failure.h"
#include "tests/common/TestSupport.h"

#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTest>

using namespace qm;
using namespace qm::engine;

namespace {

QString fixture(const QString& name)
{
    return qEnvironmentVariable("QUILL_SOURCE_DIR") + QStringLiteral("/tests/engine/input/pst/fixtures/") + name;
}

// "Folder/Sub: 2 subject" for every message of a walk (refusals as "!reason").
QStringList walked(MessageSource& source)
{
    QStringList out;
    InputMessage m;
    while (source.next(m))
        out << QStringLiteral("%1: %2 %3").arg(m.folder.join(u'/')).arg(m.position).arg(m.refusal.isEmpty() ? m.subject : u'!' + m.refusal);
    return out;
}

QStringList places(const QString& archive)
{
    QStringList out;
    const auto source = OpenPst(archive, false);
    InputMessage m;
    while (source->next(m))
        out << m.place;
    return out;
}

// The document's text, and a line for each picture it shows.
QString rendered(const QByteArray& mime)
{
    const EngineDocument document = OpenDocumentFromBytes(mime);
    QString text = document.text->toPlainText();
    for (QTextBlock b = document.text->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                text += QStringLiteral("\n[picture]");
    return text;
}

} // namespace

class TestPst : public QObject {
    Q_OBJECT

private slots:
    void walksTheFolderTree_data()
    {
        QTest::addColumn<QString>("archive");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("mail") << "outlook.pst"
                              << QStringList{"Inbox: 1 Welcome to Microsoft Office Outlook 2003",
                                             "Recovered_Group2: 1 Welcome to Microsoft Office Outlook 2003"};
        const QStringList calendarAndContacts{"Calendar: 1 Test appointment", "Contacts: 1 test dist list",
                                              "Contacts: 2 contact name 1"};
        QTest::newRow("calendar and contacts") << "dist-list.pst" << calendarAndContacts;
        // A password protects nothing: the content is not encrypted.
        QTest::newRow("password") << "passworded.pst" << calendarAndContacts.mid(1);
    }
    void walksTheFolderTree()
    {
        QFETCH(QString, archive);
        QFETCH(QStringList, items);
        const Detection detected = DetectInput(fixture(archive));
        QVERIFY(detected.kind);
        QCOMPARE(detected.kind->id, QStringLiteral("pst"));
        QVERIFY(detected.isMailbox());
        QCOMPARE(walked(*detected.kind->open(fixture(archive), true)), items);
        QCOMPARE(CountPstItems(fixture(archive)), qint64(items.size()));
    }

    // An archive in memory reads as its file does (what the fuzz entry reads).
    void readsFromMemory()
    {
        const QByteArray bytes = test::readFile(fixture(QStringLiteral("dist-list.pst")));
        QStringList subjects;
        QCOMPARE(ReadEveryPstItem(bytes, [&](const QByteArray& mime) {
                     subjects << QString::fromUtf8(mime).section(QStringLiteral("Subject: "), 1).section(u'\n', 0, 0);
                 }),
                 3);
        QCOMPARE(subjects, (QStringList{"Test appointment", "test dist list", "contact name 1"}));
        QVERIFY_THROWS_EXCEPTION(Failure, ReadEveryPstItem(bytes.left(600), [](const QByteArray&) {}));
    }

    // A walk told to go on after any place of an earlier one gives exactly
    // what followed it.
    void goesOnAfterAnyPlace()
    {
        const QString archive = fixture(QStringLiteral("dist-list.pst"));
        const QStringList all = places(archive);
        QCOMPARE(all.size(), 3);
        for (int i = 0; i < all.size(); ++i) {
            QStringList rest;
            const auto source = OpenPstAfter(archive, all[i], false);
            InputMessage m;
            while (source->next(m))
                rest << m.place;
            QCOMPARE(rest, all.mid(i + 1));
        }
        // A folder skipped (as after a crash on entering it) takes its items with it.
        const auto source = OpenPstAfter(archive, QStringLiteral("/f4"), false); // the fifth folder: Calendar
        InputMessage m;
        QStringList rest;
        while (source->next(m))
            rest << m.folder.join(u'/');
        QCOMPARE(rest, (QStringList{"Contacts", "Contacts"}));
        QVERIFY_THROWS_EXCEPTION(Failure, OpenPstAfter(archive, QStringLiteral("no place"), false));
    }

    // Each item as the document of its .msg: header block, its own block, body, attachments.
    void itemsRenderWithTheirBlocks_data()
    {
        QTest::addColumn<QString>("archive");
        QTest::addColumn<int>("index");
        QTest::addColumn<QStringList>("shows");
        QTest::newRow("mail with pictures and attachments")
            << "outlook.pst" << 0
            << QStringList{"From: Outlook 2003 Team [olteam@microsoft.com]", "Subject: Welcome to Microsoft Office Outlook 2003",
                           "Thank you for using Microsoft", "Streamlined Mail Experience"};
        QTest::newRow("recurring appointment")
            << "dist-list.pst" << 0
            << QStringList{"Appointment", "Tue 2 Aug 2016, 08:00 \u2013 08:30 (Pacific Standard Time, UTC-07:00)",
                           "every Tuesday; 3 exceptions: 1 cancelled, 2 changed", "This is a complete test",
                           "This is the appointment at 9"};
        QTest::newRow("contact group") << "dist-list.pst" << 1 << QStringList{"Contact group", "test dist list"};
        QTest::newRow("contact") << "dist-list.pst" << 2 << QStringList{"Contact", "contact name 1 [contact1@rjohnson.id.au]"};
    }
    void itemsRenderWithTheirBlocks()
    {
        QFETCH(QString, archive);
        QFETCH(int, index);
        QFETCH(QStringList, shows);
        const auto source = OpenPst(fixture(archive), true);
        InputMessage m;
        for (int i = 0; i <= index; ++i)
            QVERIFY(source->next(m));
        const QString text = rendered(ReadInputMessage(fixture(archive), m));
        for (const QString& part : shows)
            QVERIFY2(text.contains(part), qPrintable(QStringLiteral("no \"%1\" in:\n%2").arg(part, text.left(3000))));
        if (index == 0 && archive == u"outlook.pst")
            QCOMPARE(text.count(QStringLiteral("[picture]")), 11); // the pictures of its HTML, in their places
    }

    // Damaged archives: refused with the library's reason when they cannot be
    // opened, their unreadable items refused one by one; nothing read past
    // the file, no crash.
    void damagedArchives_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray good = test::readFile(fixture(QStringLiteral("outlook.pst")));
        QTest::newRow("header alone") << good.left(512);
        QTest::newRow("cut in half") << good.left(good.size() / 2);
        QByteArray zeroed = good;
        zeroed.replace(0x200, 0x200, QByteArray(0x200, '\0'));
        QTest::newRow("zeros after the header") << zeroed;
        QByteArray wrongIndex = good;
        wrongIndex.replace(0xB8, 8, QByteArray("\xff\xff\xff\xff\xff\x00\x00\x00", 8));
        QTest::newRow("index root past the end") << wrongIndex;
        // Bytes of the node pages changed at fixed places.
        QByteArray scrambled = good;
        for (qsizetype at = 0x4400; at < scrambled.size(); at += 0x1357)
            scrambled[at] = char(scrambled[at] ^ 0x5A);
        QTest::newRow("scrambled pages") << scrambled;
    }
    void damagedArchives()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("damaged.pst"));
        test::writeFile(path, bytes);
        QStringList reasons;
        int read = 0;
        try {
            const auto source = OpenPst(path, true);
            InputMessage m;
            while (source->next(m)) {
                if (!m.refusal.isEmpty()) {
                    reasons << m.refusal;
                    continue;
                }
                try {
                    (void)ReadInputMessage(path, m);
                    ++read;
                } catch (const Failure& failure) {
                    reasons << failure.description;
                }
            }
        } catch (const Failure& failure) {
            reasons << failure.description;
        }
        QVERIFY2(!reasons.isEmpty() || read == 2, qPrintable(QStringLiteral("%1 read").arg(read)));
        for (const QString& reason : reasons)
            QVERIFY2(reason.size() > 10, qPrintable(reason));
    }
};

QTEST_GUILESS_MAIN(TestPst)
#include "tst_pst.moc"
