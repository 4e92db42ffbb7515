// Every message of the shared corpus through the command-line converter's path
// (copy, preparation, engine open, save as RTF, quit), in process: each must
// give an RTF document that parses and that keeps the words of the message's
// body. Skipped when the corpus is not there.
#include "tests/common/RtfReader.h"
#include "tests/common/TestSupport.h"

#include "convert/batch/BatchWorker.h"
#include "convert/common/OutputNaming.h"
#include "engine/input/reader/GMimeInclude.h"
#include "engine/input/reader/GMimeSupport.h"
#include "engine/input/reader/MessageRepair.h"
#include "engine/automation/EngineApplication.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace qm;

namespace {

// HTML as text: scripts, styles and comments dropped, tags removed, the common
// entities decoded. Good enough to list the words a reader sees.
QString htmlText(const QString& html)
{
    // A head cut off by a broken transfer encoding hides the rest of the text.
    static const QRegularExpression hidden(
        QStringLiteral("<(script|style|title|head)\\b.*?(</\\1\\s*>|$)|<!--.*?(-->|$)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    // Inline elements do not separate words ("fi<span>le</span>" is one word).
    static const QRegularExpression inlineTag(
        QStringLiteral("</?(span|b|i|u|s|em|strong|font|a|small|big|sub|sup|code|tt|mark|abbr)\\b[^>]*>"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    static const QRegularExpression numeric(QStringLiteral("&#(x?)([0-9a-fA-F]+);"));
    QString text = html;
    text.replace(hidden, QStringLiteral(" "));
    text.replace(inlineTag, QString());
    text.replace(tag, QStringLiteral(" "));
    QString out;
    qsizetype last = 0;
    auto it = numeric.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        out += QStringView(text).mid(last, m.capturedStart() - last);
        const uint code = m.captured(2).toUInt(nullptr, m.captured(1).isEmpty() ? 10 : 16);
        out += code > 0 && code < 0x110000 ? QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1)
                                           : QStringLiteral(" ");
        last = m.capturedEnd();
    }
    out += QStringView(text).mid(last);
    for (const auto& [entity, value] : {std::pair{"&nbsp;", " "}, {"&lt;", "<"}, {"&gt;", ">"},
                                        {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}})
        out.replace(QLatin1String(entity), QLatin1String(value), Qt::CaseInsensitive);
    return out;
}

// Lines that are a message's source, not its text: a MIME header field, or a
// line of base64 as transfer encodings write them.
QStringList rawSourceLines(const QString& text)
{
    static const QRegularExpression mimeField(
        QStringLiteral("^\\s*(Content-(Type|Transfer-Encoding|Disposition)|MIME-Version)\\s*:"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression base64(QStringLiteral("^[A-Za-z0-9+/]{60,76}={0,2}$"));
    QStringList found;
    bool armor = false; // an OpenPGP block shows its base64 as text on purpose
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString l = line.trimmed();
        if (l.startsWith("-----BEGIN PGP"))
            armor = true;
        else if (l.startsWith("-----END PGP"))
            armor = false;
        if (armor)
            continue;
        if (mimeField.match(l).hasMatch() || (base64.match(l).hasMatch() && l.contains(QRegularExpression("[0-9+/]"))
                                              && l.contains(QRegularExpression("[a-z]")) && l.contains(QRegularExpression("[A-Z]"))))
            found << l;
    }
    return found;
}

bool isAttachment(GMimeObject* object)
{
    const char* disposition = g_mime_object_get_disposition(object);
    return disposition && g_ascii_strcasecmp(disposition, "attachment") == 0;
}

bool isType(GMimeObject* object, const char* type, const char* subtype)
{
    GMimeContentType* ct = g_mime_object_get_content_type(object);
    return ct && g_mime_content_type_is_type(ct, type, subtype);
}

// The decoded text parts a reader of the message sees as its body: of an
// alternative the richest text part, attachments left out, attached messages in.
void collectBodyText(GMimeObject* object, QString& text)
{
    if (!object)
        return;
    if (GMIME_IS_MESSAGE_PART(object)) {
        GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object));
        if (inner && !isAttachment(object))
            collectBodyText(g_mime_message_get_mime_part(inner), text);
        return;
    }
    if (GMIME_IS_MULTIPART(object)) {
        GMimeMultipart* multipart = GMIME_MULTIPART(object);
        const int n = g_mime_multipart_get_count(multipart);
        if (isType(object, "multipart", "alternative")) {
            GMimeObject* chosen = nullptr;
            for (const char* sub : {"plain", "html"}) {
                for (int i = 0; i < n; ++i) {
                    GMimeObject* child = g_mime_multipart_get_part(multipart, i);
                    if (isType(child, "text", sub) || (!chosen && GMIME_IS_MULTIPART(child)))
                        chosen = child;
                }
            }
            collectBodyText(chosen, text);
            return;
        }
        for (int i = 0; i < n; ++i)
            collectBodyText(g_mime_multipart_get_part(multipart, i), text);
        return;
    }
    if (!GMIME_IS_TEXT_PART(object) || isAttachment(object))
        return;
    const bool html = isType(object, "text", "html");
    if (!html && !isType(object, "text", "plain"))
        return;
    char* decoded = g_mime_text_part_get_text(GMIME_TEXT_PART(object));
    if (!decoded)
        return;
    const QString part = QString::fromUtf8(decoded);
    g_free(decoded);
    if (test::looksBinary(part))
        return; // no reader is owed words of binary data under a text label
    text += (html ? htmlText(part) : part) + QLatin1Char('\n');
}

// Every line of every decoded text part, trimmed.
void collectPartLines(GMimeObject* object, QSet<QString>& lines, int depth)
{
    if (!object || depth > 32)
        return;
    if (GMIME_IS_MESSAGE_PART(object)) {
        if (GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object)))
            collectPartLines(g_mime_message_get_mime_part(inner), lines, depth + 1);
        return;
    }
    if (GMIME_IS_MULTIPART(object)) {
        for (int i = 0; i < g_mime_multipart_get_count(GMIME_MULTIPART(object)); ++i)
            collectPartLines(g_mime_multipart_get_part(GMIME_MULTIPART(object), i), lines, depth + 1);
        return;
    }
    if (!GMIME_IS_PART(object) || !(isType(object, "text", "*") || isType(object, "message", "*")))
        return;
    const QString text = QString::fromUtf8(engine::reader::decodedContent(GMIME_PART(object)));
    for (const QString& line : text.split(QLatin1Char('\n')))
        lines.insert(line.trimmed());
}

QSet<QString> textPartLines(const QByteArray& bytes)
{
    QSet<QString> lines;
    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(bytes.constData(), size_t(bytes.size()));
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    if (GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr)) {
        collectPartLines(g_mime_message_get_mime_part(message), lines, 0);
        g_object_unref(message);
    }
    g_object_unref(parser);
    g_object_unref(stream);
    return lines;
}

// The words a reader is owed come from the message as mail readers lay it out
// (a body right after the header, blank lines before it).
QString messageBodyText(const QByteArray& given)
{
    QString text;
    const engine::reader::MessageRepair repair(given);
    const QByteArray& bytes = repair.bytes();
    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(bytes.constData(), size_t(bytes.size()));
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
    if (message) {
        collectBodyText(g_mime_message_get_mime_part(message), text);
        g_object_unref(message);
    }
    g_object_unref(parser);
    g_object_unref(stream);
    return text;
}

// Words of three letters or more, in lower case.
QSet<QString> wordsOf(const QString& text)
{
    static const QRegularExpression word(QStringLiteral("\\p{L}{3,}"));
    QSet<QString> words;
    auto it = word.globalMatch(text);
    while (it.hasNext())
        words.insert(it.next().captured().toLower());
    return words;
}

} // namespace

class TestCorpusConvert : public QObject {
    Q_OBJECT

    QTemporaryDir work_;
    automation::ClassRegistry registry_;
    QString out_;
    int wordsExpected_ = 0;
    int wordsMissing_ = 0;

private slots:
    void initTestCase()
    {
        if (test::corpusFolder().isEmpty())
            QSKIP("no corpus (QUILL_CORPUS)");
        g_mime_init();
        automation::RegisterEngine(registry_, automation::RunningTable::forFolder(work_.path() + "/table"));
        out_ = work_.path() + "/out";
        QDir().mkpath(out_);
    }

    void convert_data()
    {
        QTest::addColumn<QString>("file");
        QStringList files;
        QDirIterator it(test::corpusFolder(), {"*.eml"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        files.sort();
        QVERIFY(!files.isEmpty());
        for (const QString& file : files)
            QTest::newRow(qPrintable(file.mid(test::corpusFolder().size() + 1))) << file;
    }

    void convert()
    {
        QFETCH(QString, file);
        BatchEntry entry;
        entry.input = file;
        entry.output = out_ + "/" + QFileInfo(file).completeBaseName() + ".rtf";
        const EntryOutcome result = ConvertBatchEntry(entry, registry_);
        QVERIFY2(result.failures.isEmpty(), qPrintable(result.reasons().join(" | ")));
        const QByteArray rtf = test::readFile(entry.output);
        QFile::remove(entry.output);
        const test::RtfReader reader(rtf);
        QVERIFY(rtf.startsWith("{\\rtf1"));
        QVERIFY(reader.balanced());

        // Every document begins with the header block, and its text is the
        // message's, never its source.
        // (A field the message lacks leaves its line empty.)
        const QString text = reader.bodyText();
        const QStringList first = text.split(QLatin1Char('\n')).mid(0, 5);
        const char* const names[] = {"From:", "To:", "Subject:", "Date:"};
        bool block = first.size() == 5 && first[4].trimmed().isEmpty();
        for (int i = 0; block && i < 4; ++i)
            block = first[i].trimmed().isEmpty() || first[i].startsWith(names[i]);
        QVERIFY2(block, qPrintable(first.join(" | ")));
        // Header lines that are a part's own text (the headers of a bounced
        // message) are the message's text.
        const QSet<QString> partLines = textPartLines(test::readFile(file));
        QStringList source;
        for (const QString& line : rawSourceLines(text))
            if (!partLines.contains(line))
                source << line;
        QVERIFY2(source.isEmpty(), qPrintable(QString("shows its source: %1").arg(source.mid(0, 3).join(" | "))));

        const QSet<QString> expected = wordsOf(messageBodyText(test::readFile(file)));
        const QSet<QString> shown = wordsOf(reader.bodyText());
        QStringList missing;
        for (const QString& w : expected) {
            if (!shown.contains(w))
                missing << w;
        }
        missing.sort();
        wordsExpected_ += int(expected.size());
        wordsMissing_ += int(missing.size());
        // Room for what markup does to words (a tag inside a word, an entity the
        // test does not decode); a lost paragraph is more than that.
        QVERIFY2(missing.size() <= std::max<qsizetype>(3, expected.size() / 50),
                 qPrintable(QString("%1 of %2 words missing: %3")
                                .arg(missing.size())
                                .arg(expected.size())
                                .arg(missing.mid(0, 12).join(' '))));
    }

    void cleanupTestCase()
    {
        qInfo("%d body words in all, %d not found in the documents", wordsExpected_, wordsMissing_);
    }
};

QTEST_MAIN(TestCorpusConvert)
#include "tst_corpusconvert.moc"
