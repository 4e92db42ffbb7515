#pragma once
// Small helpers shared by the tests.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

namespace qm::test {

// Writes bytes to a file (creating folders), failing the test program on error.
inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write test file %s", qPrintable(path));
}

inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// The shared message corpus, or an empty string when it is not there.
inline QString corpusFolder()
{
    const QString dir = qEnvironmentVariable("QUILL_CORPUS");
    return !dir.isEmpty() && QDir(dir).exists() ? dir : QString();
}

// Data that is not text: NUL characters, or more than one in twenty characters a
// control character other than tab and line ends.
inline bool looksBinary(const QString& text)
{
    qsizetype controls = 0;
    for (const QChar c : text) {
        if (c.unicode() == 0)
            return true;
        if (c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r' && c != u'\f')
            ++controls;
    }
    return controls * 20 > text.size();
}

} // namespace qm::test
