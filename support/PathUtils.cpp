#include "PathUtils.h"

namespace qm {

QString GetFileName(const QString& path, QChar sep)
{
    const qsizetype p = path.lastIndexOf(sep);
    return p < 0 ? path : path.mid(p + 1);
}

QString GetFolderPath(const QString& path, QChar sep)
{
    const qsizetype p = path.lastIndexOf(sep);
    return p < 0 ? QString() : path.left(p + 1);
}

QString StripExtension(const QString& name)
{
    const qsizetype p = name.lastIndexOf(QLatin1Char('.'));
    return p > 0 ? name.left(p) : name;
}

namespace {
// One pass over non-overlapping pairs: "aa" -> "a", "aaa" -> "aa", "aaaa" -> "aa".
void appendCollapsed(QString& out, QStringView text, QChar sep)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == sep && i + 1 < text.size() && text[i + 1] == sep)
            ++i;
    }
}
} // namespace

QString CollapseBackslashes(const QString& path, QChar sep)
{
    QString out;
    out.reserve(path.size());
    if (path.isEmpty() || path[0] != sep) {
        appendCollapsed(out, path, sep);
        return out;
    }
    qsizetype q = 1;
    while (q < path.size() && path[q] == sep)
        ++q;
    out += sep;
    // With '/' a single leading separator is the root of the file system, not the
    // start of a network path: "/home/a" stays "/home/a". Two or more leading ones
    // are still kept as a pair.
    if (q > 1 || sep != QLatin1Char('/'))
        out += sep;
    appendCollapsed(out, QStringView(path).mid(q), sep);
    return out;
}

} // namespace qm
