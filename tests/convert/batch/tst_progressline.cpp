// What quillmere-convert shows on a terminal: which output goes where, the
// status line's text at every width, how it is drawn over and cleared, and the
// real program driven through a pseudo-terminal with its standard output on the
// terminal and on a pipe.
#include "convert/batch/ProgressLine.h"

#include "tests/common/TestSupport.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qm;

namespace {

// What a terminal shows after `bytes`: a carriage return goes back to the start
// of the line and the text after it overwrites what is there.
QStringList screen(const QString& bytes)
{
    QStringList lines{QString()};
    qsizetype column = 0;
    for (const QChar c : bytes) {
        if (c == u'\r') {
            column = 0;
        } else if (c == u'\n') {
            lines << QString();
            column = 0;
        } else {
            QString& line = lines.last();
            if (column < line.size())
                line[column] = c;
            else
                line += c;
            ++column;
        }
    }
    for (QString& line : lines) {
        while (line.endsWith(u' '))
            line.chop(1);
    }
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

struct TerminalRun {
    int status = -1;
    QString terminal; // what reached the terminal (standard error, and standard output when it is there)
    QString pipe;     // what reached standard output when it is a pipe
};

// Runs the program with standard error, and standard output if asked, on a
// pseudo-terminal of `columns` columns.
TerminalRun runOnTerminal(const QStringList& arguments, bool outputOnTerminal, int columns, const QString& folder)
{
    TerminalRun run;
    int master = -1;
    int slave = -1;
    winsize size{};
    size.ws_row = 24;
    size.ws_col = static_cast<unsigned short>(columns);
    if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0)
        qFatal("no pseudo-terminal: %s", std::strerror(errno));
    int out[2];
    if (::pipe(out) != 0)
        qFatal("no pipe");

    // Everything the child needs is made before fork.
    QList<QByteArray> argumentBytes{QByteArrayLiteral(QUILL_CLI_PATH)};
    for (const QString& a : arguments)
        argumentBytes << a.toLocal8Bit();
    std::vector<char*> argv;
    for (QByteArray& a : argumentBytes)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    QList<QByteArray> environmentBytes;
    for (char** e = environ; *e; ++e) {
        const QByteArray entry(*e);
        if (!entry.startsWith("TEMP=") && !entry.startsWith("XDG_RUNTIME_DIR=") && !entry.startsWith("COLUMNS="))
            environmentBytes << entry;
    }
    environmentBytes << ("TEMP=" + QFile::encodeName(folder + "/tmp"))
                     << ("XDG_RUNTIME_DIR=" + QFile::encodeName(folder + "/runtime"));
    std::vector<char*> envp;
    for (QByteArray& e : environmentBytes)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const QByteArray workingFolder = QFile::encodeName(folder);

    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid();
        ::dup2(slave, STDERR_FILENO);
        ::dup2(outputOnTerminal ? slave : out[1], STDOUT_FILENO);
        const int nothing = ::open("/dev/null", O_RDONLY);
        ::dup2(nothing, STDIN_FILENO);
        ::close(master);
        ::close(slave);
        ::close(out[0]);
        ::close(out[1]);
        ::close(nothing);
        if (::chdir(workingFolder.constData()) == 0)
            ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(slave);
    ::close(out[1]);
    QByteArray terminal;
    QByteArray pipe;
    pollfd fds[2] = {{master, POLLIN, 0}, {out[0], POLLIN, 0}};
    QByteArray* into[2] = {&terminal, &pipe};
    int open = 2;
    while (open > 0 && ::poll(fds, 2, 120000) > 0) {
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                into[i]->append(buffer, n);
            } else if (n == 0 || errno != EINTR) { // the end (a terminal whose last user is gone says EIO)
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    run.terminal = QString::fromUtf8(terminal);
    run.pipe = QString::fromUtf8(pipe);
    return run;
}

const QRegularExpression kStatusLine(QStringLiteral("^\\d+(/\\d+)?( done.*)?$"));

} // namespace

class ProgressLineTest : public QObject {
    Q_OBJECT

private slots:
    void choice_data()
    {
        QTest::addColumn<bool>("outTerminal");
        QTest::addColumn<bool>("errTerminal");
        QTest::addColumn<bool>("verbose");
        QTest::addColumn<bool>("quiet");
        QTest::addColumn<bool>("paths");
        QTest::addColumn<bool>("line");
        QTest::newRow("typed at a terminal") << true << true << false << false << false << true;
        QTest::newRow("typed, -v") << true << true << true << false << true << true;
        QTest::newRow("typed, -q") << true << true << false << true << false << false;
        QTest::newRow("output to a pipe") << false << true << false << false << true << true;
        QTest::newRow("output to a pipe, -q") << false << true << false << true << false << false;
        QTest::newRow("errors to a file: as ever") << true << false << false << false << true << false;
        QTest::newRow("no terminal at all") << false << false << false << false << true << false;
        QTest::newRow("no terminal, -q") << false << false << false << true << false << false;
    }

    void choice()
    {
        QFETCH(bool, outTerminal);
        QFETCH(bool, errTerminal);
        QFETCH(bool, verbose);
        QFETCH(bool, quiet);
        const ConsoleChoice choice = ChooseConsoleOutput({outTerminal, errTerminal, verbose, quiet});
        QTEST(choice.printPaths, "paths");
        QTEST(choice.statusLine, "line");
    }

    void text_data()
    {
        QTest::addColumn<qint64>("done");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<double>("perSecond");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QString>("text");
        QTest::newRow("total known") << 1LL << 600LL << 91.0 << 80 << "1/600 done, 91 messages/s, 0 min 6 s left";
        QTest::newRow("hours left") << 10LL << 100000LL << 5.0 << 80 << "10/100000 done, 5 messages/s, 5 h 33 min left";
        QTest::newRow("total not known yet: the count alone") << 136LL << -1LL << 667.4 << 80 << "136 done, 667 messages/s";
        QTest::newRow("nothing done yet") << 0LL << 600LL << 0.0 << 80 << "0/600 done";
        QTest::newRow("more done than counted") << 7LL << 5LL << 1.0 << 80 << "7/5 done, 1 messages/s, 0 min 0 s left";
        // "1/600 done, 91 messages/s" is 25 characters; the last column stays free.
        QTest::newRow("narrow: no time left") << 1LL << 600LL << 91.0 << 26 << "1/600 done, 91 messages/s";
        QTest::newRow("narrower: the count") << 1LL << 600LL << 91.0 << 25 << "1/600 done";
        QTest::newRow("narrower still: numbers") << 123456LL << 999999LL << 1.0 << 15 << "123456/999999";
        QTest::newRow("very narrow: done alone") << 123456LL << 999999LL << 1.0 << 8 << "123456";
        QTest::newRow("too narrow: nothing, no cut number") << 123456LL << 999999LL << 1.0 << 6 << "";
    }

    void text()
    {
        QFETCH(qint64, done);
        QFETCH(qint64, total);
        QFETCH(double, perSecond);
        QFETCH(int, columns);
        QTEST(StatusLineText(done, total, perSecond, columns), "text");
    }

    // At every width the line leaves the last column free.
    void neverWiderThanTheTerminal()
    {
        for (int columns = 0; columns <= 60; ++columns) {
            for (const qint64 total : {qint64(-1), qint64(6000)}) {
                const QString text = StatusLineText(2345, total, 91.5, columns);
                QVERIFY2(text.size() < std::max(columns, 1), qPrintable(QStringLiteral("%1 columns: %2").arg(columns).arg(text)));
            }
        }
    }

    // The line is drawn over itself (a shorter one blanks out what is left of
    // the longer), learns its total when the count is done, and is gone when
    // cleared.
    void drawnOverAndCleared()
    {
        QString terminal;
        QTextStream err(&terminal);
        qint64 total = -1;
        int columns = 80;
        ProgressLine line(err, [&] { return total; }, [&] { return columns; });
        line.update(0, true);
        QCOMPARE(screen(terminal), QStringList{"0 done"});
        line.update(1000, true);
        QVERIFY2(screen(terminal).last().startsWith("1000 done"), qPrintable(screen(terminal).last()));
        total = 6000;
        line.update(1200, true);
        QVERIFY2(screen(terminal).last().startsWith("1200/6000 done"), qPrintable(screen(terminal).last()));
        columns = 12; // the window made narrower
        line.update(1300, true);
        QCOMPARE(screen(terminal), QStringList{"1300/6000"});
        line.update(1301); // within a fifth of a second of the last: not drawn
        QCOMPARE(screen(terminal), QStringList{"1300/6000"});
        line.clear();
        QCOMPARE(screen(terminal), QStringList());
        line.clear(); // twice is harmless
        QCOMPARE(screen(terminal), QStringList());
    }

    void onATerminal_data()
    {
        QTest::addColumn<bool>("outputOnTerminal");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("pathsOnTerminal");
        QTest::addColumn<bool>("pathsOnPipe");
        QTest::addColumn<bool>("line");
        QTest::newRow("typed at a terminal") << true << QStringList{} << false << false << true;
        QTest::newRow("typed, --verbose") << true << QStringList{"--verbose"} << true << false << true;
        QTest::newRow("typed, -q") << true << QStringList{"-q"} << false << false << false;
        QTest::newRow("output to a pipe") << false << QStringList{} << false << true << true;
        QTest::newRow("output to a pipe, --quiet") << false << QStringList{"--quiet"} << false << false << false;
    }

    // Three messages and a missing file: the failure and the summary always
    // reach the terminal, the line only where it belongs, never wider than the
    // terminal, and nothing of it is left at the end.
    void onATerminal()
    {
        QFETCH(bool, outputOnTerminal);
        QFETCH(QStringList, options);
        QFETCH(bool, pathsOnTerminal);
        QFETCH(bool, pathsOnPipe);
        QFETCH(bool, line);
        QTemporaryDir dir;
        for (const char* name : {"out", "tmp", "runtime"})
            QDir().mkpath(dir.path() + "/" + name);
        for (int i = 1; i <= 3; ++i)
            test::writeFile(dir.filePath(QStringLiteral("m%1.eml").arg(i)),
                            "From: a@example.org\r\nSubject: s\r\n\r\nmessage " + QByteArray::number(i) + "\r\n");
        const int columns = 24;
        const TerminalRun run = runOnTerminal(QStringList{"-j", "1", "-o", "out", "m1.eml", "m2.eml", "missing.eml", "m3.eml"} + options,
                                              outputOnTerminal, columns, dir.path());
        QCOMPARE(run.status, 1);

        const QStringList shown = screen(run.terminal);
        QVERIFY2(shown.contains(dir.filePath("missing.eml") + ": no such file"), qPrintable(run.terminal));
        QVERIFY2(!shown.isEmpty() && shown.last().startsWith("quillmere-convert: 3 converted, 1 failed, 0 skipped"),
                 qPrintable(run.terminal));
        for (const QString& l : shown)
            QVERIFY2(!kStatusLine.match(l).hasMatch(), qPrintable("left on the terminal: " + l));

        // Every drawing of the line, between carriage returns and line ends.
        int drawn = 0;
        for (const QString& piece : run.terminal.split(QRegularExpression(QStringLiteral("[\r\n]")))) {
            if (!kStatusLine.match(piece).hasMatch())
                continue;
            ++drawn;
            QVERIFY2(piece.size() < columns, qPrintable("wider than the terminal: " + piece));
        }
        QCOMPARE(drawn > 0, line);

        const QString result = dir.filePath("out/m1.rtf");
        QCOMPARE(run.terminal.contains(result), pathsOnTerminal);
        QCOMPARE(run.pipe.contains(result), pathsOnPipe);
        if (pathsOnPipe)
            QCOMPARE(run.pipe.split('\n', Qt::SkipEmptyParts).size(), 3);
        QVERIFY(QFile::exists(dir.filePath("out/m3.rtf")));
    }
};

QTEST_GUILESS_MAIN(ProgressLineTest)
#include "tst_progressline.moc"
