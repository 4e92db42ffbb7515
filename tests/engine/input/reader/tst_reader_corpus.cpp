// Every message of the shared corpus (real mail, much of it malformed) opens,
// and the document keeps the readable words of the message body. The words that
// should be there are taken from GMime's own decoding of the text parts: every
// inline text part must be covered, except that of the alternatives of one
// message one covered part is enough.

#include "ReaderTestSupport.h"
#include "TestSupport.h"

#include "engine/input/reader/CharsetDecoding.h"
#include "engine/input/reader/GMimeSupport.h"
#include "engine/input/reader/MessageRepair.h"
#include "support/Failure.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

#include <algorithm>

using namespace qm;
using namespace qm::test;
using namespace qm::engine::reader;

namespace {

// A part whose words the document covers this well is kept.
constexpr double RequiredCoverage = 0.9;
constexpr int MinimumWords = 5;

QSet<QString> wordsOf(const QString& text)
{
    static const QRegularExpression word(u"\\p{L}{3,}"_qs);
    QSet<QString> words;
    for (auto it = word.globalMatch(text); it.hasNext();)
        words.insert(it.next().captured().toLower());
    return words;
}

QString htmlToRoughText(QString html)
{
    static const QRegularExpression hidden(u"<(script|style|title)\\b.*?</\\1\\s*>"_qs,
                                           QRegularExpression::CaseInsensitiveOption
                                               | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression comment(u"<!--.*?-->"_qs, QRegularExpression::DotMatchesEverythingOption);
    // Inline tags can sit inside a word ("sh<span>aring</span>"); others separate words.
    static const QRegularExpression inlineTag(u"</?(span|b|i|u|em|strong|font|a|small|big|sup|sub)\\b[^>]*>"_qs,
                                              QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tag(u"<[^>]*>"_qs);
    static const QRegularExpression entity(u"&#?\\w+;"_qs);
    html.remove(hidden);
    html.remove(comment);
    html.remove(inlineTag);
    html.replace(tag, u" "_qs);
    html.replace(entity, u" "_qs);
    return html;
}

struct Coverage {
    const QSet<QString>& document;
    const QStringList& sortedDocument;

    // A word cut short where GMime met a byte its charset does not have ("envoy"
    // of "envoyé") counts when a document word begins with it.
    bool has(const QString& word) const
    {
        if (document.contains(word))
            return true;
        const auto it = std::lower_bound(sortedDocument.begin(), sortedDocument.end(), word);
        return it != sortedDocument.end() && it->startsWith(word);
    }

    QStringList missing; // describes the parts that were not covered

    // True when the part (and what it holds) is covered by the document.
    bool covered(GMimeObject* object, int depth)
    {
        if (!object || depth > 32)
            return true;
        if (GMIME_IS_MESSAGE_PART(object)) {
            GMimeMessage* message = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object));
            return !message || covered(g_mime_message_get_mime_part(message), depth + 1);
        }
        if (GMIME_IS_MULTIPART(object)) {
            GMimeMultipart* multipart = GMIME_MULTIPART(object);
            const int count = g_mime_multipart_get_count(multipart);
            const QString subtype = mimeType(object).section(u'/', 1);
            if (subtype == u"alternative") {
                QStringList before = missing;
                for (int i = 0; i < count; ++i)
                    if (covered(g_mime_multipart_get_part(multipart, i), depth + 1)) {
                        missing = before;
                        return true;
                    }
                return count == 0;
            }
            if (subtype == u"related" || subtype == u"signed")
                return count == 0 || covered(g_mime_multipart_get_part(multipart, 0), depth + 1);
            bool all = true;
            for (int i = 0; i < count; ++i)
                all = covered(g_mime_multipart_get_part(multipart, i), depth + 1) && all;
            return all;
        }
        if (!GMIME_IS_TEXT_PART(object))
            return true;
        const char* disposition = g_mime_object_get_disposition(object);
        if (disposition && g_ascii_strcasecmp(disposition, "attachment") == 0)
            return true;
        const QString type = mimeType(object);
        if (type != u"text/plain" && type != u"text/html")
            return true;
        char* decoded = g_mime_text_part_get_text(GMIME_TEXT_PART(object));
        QString text = QString::fromUtf8(decoded ? decoded : "");
        g_free(decoded);
        if (looksBinary(text))
            return true; // no reader is owed words of binary data under a text label
        if (type == u"text/html")
            text = htmlToRoughText(text);
        if (coveredWords(wordsOf(text), nullptr))
            return true;
        // A part whose bytes are UTF-8 while it names another charset: GMime
        // believes the label, the reader the bytes. Only the ASCII words compare.
        const QByteArray raw = decodedContent(GMIME_PART(object));
        const char* charset = g_mime_object_get_content_type_parameter(object, "charset");
        if (charset && g_ascii_strcasecmp(charset, "utf-8") != 0 && isValidUtf8(raw)) {
            QString ascii = QString::fromLatin1(raw).replace(QRegularExpression(u"[^\\x00-\\x7f]"_qs), u" "_qs);
            if (type == u"text/html")
                ascii = htmlToRoughText(ascii);
            if (coveredWords(wordsOf(ascii), nullptr))
                return true;
        }
        QStringList lost;
        coveredWords(wordsOf(text), &lost);
        lost.sort();
        missing << u"%1 part: %2 words missing, e.g. %3"_qs.arg(type).arg(lost.size()).arg(lost.mid(0, 12).join(u' '));
        return false;
    }

    bool coveredWords(const QSet<QString>& words, QStringList* lost) const
    {
        if (words.size() < MinimumWords)
            return true;
        qsizetype missingCount = 0;
        for (const QString& w : words)
            if (!has(w)) {
                ++missingCount;
                if (lost)
                    *lost << w;
            }
        return 1.0 - double(missingCount) / double(words.size()) >= RequiredCoverage;
    }
};

} // namespace

class ReaderCorpus : public QObject {
    Q_OBJECT
private slots:
    void everyMessageOpensAndKeepsItsWords();
};

void ReaderCorpus::everyMessageOpensAndKeepsItsWords()
{
    const QString corpus = corpusFolder();
    if (corpus.isEmpty())
        QSKIP("no message corpus (QUILL_CORPUS)");
    QStringList files;
    for (QDirIterator it(corpus, {u"*.eml"_qs}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        files << it.next();
    files.sort();
    QVERIFY(!files.isEmpty());

    QStringList failures;
    QElapsedTimer timer;
    timer.start();
    for (const QString& path : files) {
        const QString name = QDir(corpus).relativeFilePath(path);
        engine::EngineDocument doc;
        try {
            doc = engine::OpenDocument(path, engine::PageSetupForLocale(QLocale()));
        } catch (const Failure& failure) {
            failures << u"%1: failure %2 %3"_qs.arg(name).arg(failure.number).arg(failure.description);
            continue;
        }
        if (!doc.text) {
            failures << name + u": no document"_qs;
            continue;
        }
        const QSet<QString> documentWords = wordsOf(doc.text->toPlainText());
        QStringList sortedWords(documentWords.begin(), documentWords.end());
        sortedWords.sort();

        // What a reader is owed comes from the message as mail readers lay it out.
        const MessageRepair repair(readFile(path));
        const QByteArray& bytes = repair.bytes();
        GRef<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.constData(), size_t(bytes.size())));
        GRef<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
        GRef<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), parserOptions()));
        if (!message)
            continue;
        Coverage coverage{documentWords, sortedWords, {}};
        if (!coverage.covered(g_mime_message_get_mime_part(message.get()), 0))
            failures << name + u": "_qs + coverage.missing.join(u"; "_qs);
    }
    qInfo("%lld messages in %lld ms", qint64(files.size()), timer.elapsed());
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u'\n')));
}

QTEST_MAIN(ReaderCorpus)
#include "tst_reader_corpus.moc"
