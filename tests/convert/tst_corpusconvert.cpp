// Every message of the shared corpus through the command-line converter's path
// (copy, preparation, engine open, save as RTF, quit), in process: each must
// give an RTF document that parses and that keeps the words of the message's
// body. Skipped when the corpus is not there.
#include "tests/common/RtfReader.h"
#include "tests/common/TestSupport.h"

#include "convert/CommandLineConverter.h"
#include "engine/reader/GMimeInclude.h"
#include "engine/automation/EngineApplication.h"

#include <QDirIterator>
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
    text += (html ? htmlText(part) : part) + QLatin1Char('\n');
}

QString messageBodyText(const QByteArray& bytes)
{
    QString text;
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
        const FileConversion result = ConvertOneFile(file, out_, registry_);
        QVERIFY2(result.ok(), qPrintable(result.failures.join(" | ")));
        const QByteArray rtf = test::readFile(result.output);
        QFile::remove(result.output);
        const test::RtfReader reader(rtf);
        QVERIFY(rtf.startsWith("{\\rtf1"));
        QVERIFY(reader.balanced());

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
