// What a user reads and types besides --help: the manual page of
// quillmere-convert and its bash completion, held against the options that the
// real program's --help names, so an option added later is covered at once.
#include "tests/common/TestSupport.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace qm;

namespace {

// Runs the built program with --help and returns only its standard output; a timeout of 60 s or a
// non-zero exit stops the whole test run with qFatal, not just one row.
QString helpText()
{
    QProcess cli;
    cli.start(QStringLiteral(QUILL_CLI_PATH), {QStringLiteral("--help")});
    if (!cli.waitForFinished(60000) || cli.exitCode() != 0)
        qFatal("quillmere-convert --help did not answer");
    return QString::fromUtf8(cli.readAllStandardOutput());
}

// Every option name the help lists ("  -o, --output DIR   Write ..." gives -o
// and --output).
QStringList helpOptions()
{
    // Matches lines that start with exactly two spaces and a dash, capturing lazily up to the
    // first double space or the line end. For "  -o, --output DIR   Write ..." it captures "-o,
    // --output DIR"; splitting at ", " and keeping the text before the first space gives "-o" and
    // "--output".
    static const QRegularExpression line(QStringLiteral("^  (-\\S.*?)(?:  |$)"), QRegularExpression::MultilineOption);
    QStringList names;
    for (auto it = line.globalMatch(helpText()); it.hasNext();) {
        for (const QString& part : it.next().captured(1).split(QStringLiteral(", ")))
            names << part.section(QLatin1Char(' '), 0, 0);
    }
    return names;
}

// The manual page's OPTIONS section as text: roff escapes for a hyphen and for
// fonts taken out.
QString manualOptionsSection()
{
    QString roff = QString::fromUtf8(test::readFile(QStringLiteral(QUILL_CONVERT_MANUAL)));
    static const QRegularExpression fonts(QStringLiteral("\\\\f(\\[[^\\]]*\\]|.)|\\\\[,/]"));
    // "\-" is turned into "-" before the font escapes go, so "\-\-format" reads "--format" and the
    // later regex can find it.
    roff.replace(QStringLiteral("\\-"), QStringLiteral("-")).remove(fonts);
    const qsizetype begin = roff.indexOf(QStringLiteral("\n.SH OPTIONS"));
    // When OPTIONS is the last section, end is -1 and the negative length makes mid take the rest
    // of the page; a page with no OPTIONS gives an empty string, which the test reports.
    const qsizetype end = roff.indexOf(QStringLiteral("\n.SH "), begin + 1);
    return begin < 0 ? QString() : roff.mid(begin, end - begin);
}

QString completionScript()
{
    return qEnvironmentVariable("QUILL_SOURCE_DIR") + QStringLiteral("/convert/cli/quillmere-convert.bash");
}

// What the completion offers for a command line whose last word is being
// typed, run by bash in `folder`.
QStringList complete(const QStringList& words, const QString& folder)
{
    // Each word goes inside single quotes so that an empty word being typed stays its own element
    // of COMP_WORDS instead of vanishing.
    QStringList quoted;
    for (const QString& w : words)
        quoted << QLatin1Char('\'') + w + QLatin1Char('\'');
    // COMP_WORDS holds the program path at index 0 and then the words, so COMP_CWORD =
    // words.size() points at the last word: for {"--format", ""} it is ('path' '--format' '') with
    // COMP_CWORD=2.
    const QString script = QStringLiteral(
                               "source \"$1\"\n"
                               "COMP_WORDS=('%3' %1)\n"
                               "COMP_CWORD=%2\n"
                               "_quillmere_convert\n"
                               "printf '%s\\n' \"${COMPREPLY[@]}\"\n")
                               .arg(quoted.join(QLatin1Char(' ')))
                               .arg(words.size())
                               .arg(QStringLiteral(QUILL_CLI_PATH)); // the formats come from the program
    QProcess bash;
    bash.setWorkingDirectory(folder);
    // After -c the next argument "bash" becomes $0, so the completion script's path arrives as $1
    // for the source line.
    bash.start(QStringLiteral("bash"), {QStringLiteral("-c"), script, QStringLiteral("bash"), completionScript()});
    if (!bash.waitForFinished(30000) || bash.exitCode() != 0)
        qFatal("bash did not run the completion: %s", bash.readAllStandardError().constData());
    // Empty lines are dropped, so no reply gives an empty list, and sorting makes the comparison
    // ignore the order bash offers in.
    QStringList offered = QString::fromUtf8(bash.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    offered.sort();
    return offered;
}

} // namespace

class ConvertDocsTest : public QObject {
    Q_OBJECT

private slots:
    void everyOptionIsDocumentedAndCompleted_data()
    {
        QTest::addColumn<QString>("option");
        const QStringList options = helpOptions();
        // Without this check a help text the regex could not read would give zero rows, and the
        // test would pass with nothing checked.
        QVERIFY2(options.contains(QStringLiteral("--format")), "the help lists no options");
        for (const QString& option : options)
            QTest::newRow(qPrintable(option)) << option;
    }

    // The page was made from this program's --help, and the completion knows
    // the option too.
    void everyOptionIsDocumentedAndCompleted()
    {
        QFETCH(QString, option);
        // Static, so the page is read once for all rows; the emptiness check still runs on each
        // row.
        static const QString section = manualOptionsSection();
        QVERIFY2(!section.isEmpty(), "the manual page has no OPTIONS section");
        // The option must stand between line start, whitespace or a comma and line end,
        // whitespace, a comma or "=", so "--stamp" is not found inside "--stamp-start".
        const QRegularExpression named(QStringLiteral("(^|[\\s,])%1($|[\\s,=])").arg(QRegularExpression::escape(option)),
                                       QRegularExpression::MultilineOption);
        QVERIFY2(named.match(section).hasMatch(), qPrintable(option + QStringLiteral(" is not in the manual page")));

        // Completing a lone "-" lists every option once, reused by all rows.
        static const QStringList offered = complete({QStringLiteral("-")}, QDir::tempPath());
        QVERIFY2(offered.contains(option), qPrintable(option + QStringLiteral(" is not completed")));
    }

    void completion_data()
    {
        QTest::addColumn<QStringList>("words"); // after the program's name; the last is being typed
        QTest::addColumn<QStringList>("offered");
        // Kept in sorted order because complete() sorts what bash offers.
        const QStringList formats{"docx", "html", "odt", "pdf", "pdfa", "rtf", "txt"};
        QTest::newRow("--format values") << QStringList{"--format", ""} << formats;
        QTest::newRow("--format value begun") << QStringList{"-o", "out", "--format", "p"} << QStringList{"pdf", "pdfa"};
        // bash splits --format=p at "=".
        QTest::newRow("--format=") << QStringList{"--format", "=", ""} << formats;
        QTest::newRow("--format=p") << QStringList{"--format", "=", "p"} << QStringList{"pdf", "pdfa"};
        QTest::newRow("--page values") << QStringList{"--page", ""} << QStringList{"a4", "letter"};
        QTest::newRow("--attachments values") << QStringList{"--attachments", ""}
                                              << QStringList{"append", "embed", "extract", "list"};
        QTest::newRow("-o takes folders") << QStringList{"-o", ""} << QStringList{"archive", "out"};
        QTest::newRow("--recursive takes folders") << QStringList{"--recursive", "a"} << QStringList{"archive"};
        QTest::newRow("--report takes files") << QStringList{"--report", "n"} << QStringList{"notes.jsonl"};
        QTest::newRow("inputs: files and folders") << QStringList{"-o", "out", ""}
                                                   << QStringList{"Inbox.mbox", "archive", "m.eml", "notes.jsonl", "out"};
        QTest::newRow("input begun") << QStringList{"I"} << QStringList{"Inbox.mbox"};
        // -j takes a number, so nothing is offered and the expected list is empty.
        QTest::newRow("a number: nothing") << QStringList{"-j", ""} << QStringList{};
        QTest::newRow("options begun") << QStringList{"--s"} << QStringList{"--shard", "--skip-existing", "--stamp", "--stamp-start", "--summarize"};
    }

    void completion()
    {
        QFETCH(QStringList, words);
        QFETCH(QStringList, offered);
        // A fresh folder with two folders and three files is the working directory of bash, so the
        // expected file and folder lists name exactly these.
        QTemporaryDir dir;
        QDir().mkpath(dir.path() + "/archive");
        QDir().mkpath(dir.path() + "/out");
        test::writeFile(dir.path() + "/m.eml", "Subject: a\r\n\r\nb\r\n");
        test::writeFile(dir.path() + "/Inbox.mbox", "From a@b Mon Jan  1 00:00:00 2024\n\n");
        test::writeFile(dir.path() + "/notes.jsonl", "");
        QCOMPARE(complete(words, dir.path()), offered);
    }
};

QTEST_GUILESS_MAIN(ConvertDocsTest)
#include "tst_convertdocs.moc"
