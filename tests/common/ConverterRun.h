#pragma once
// quillmere-convert, the real program, run by a test: its exit status, its
// lines on standard output and its standard error.

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace qm::test {

struct ConverterRun {
    int status = -1; // -1: it did not end normally within five minutes
    QStringList out;
    QString err;
};

// Runs `program` with the arguments in `environment` (the process's own when
// empty), `input` on its standard input when given.
inline ConverterRun RunConverter(const QString& program, const QStringList& arguments,
                                 const QProcessEnvironment& environment = QProcessEnvironment(),
                                 const QByteArray& input = QByteArray())
{
    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& key : environment.keys())
        env.insert(key, environment.value(key));
    cli.setProcessEnvironment(env);
    cli.start(program, arguments);
    if (!input.isNull()) {
        cli.write(input);
        cli.closeWriteChannel();
    }
    ConverterRun r;
    if (!cli.waitForFinished(300000) || cli.exitStatus() != QProcess::NormalExit)
        return r;
    r.status = cli.exitCode();
    r.out = QString::fromUtf8(cli.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    r.err = QString::fromUtf8(cli.readAllStandardError());
    return r;
}

} // namespace qm::test
