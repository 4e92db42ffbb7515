/*
 * Normalises line ends, then rebuilds format=flowed paragraphs line by line. Each line's quote
 * depth and whether it ends in a soft break decide if it extends the open paragraph or starts a
 * new one.
 */
#include "FlowedText.h"

#include <QStringList>

namespace qm::engine::reader {

QString normalizeLineEnds(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

QString joinFlowed(const QString& text, bool delSp)
{
    const QStringList lines = normalizeLineEnds(text).split(u'\n');
    QStringList out;
    QString paragraph;
    qsizetype paragraphDepth = 0;
    bool open = false;
    for (const QString& line : lines) {
        qsizetype depth = 0;
        while (depth < line.size() && line[depth] == u'>')
            ++depth;
        QString content = line.mid(depth);
        if (content.startsWith(u' '))
            content.remove(0, 1);
        const bool soft = content.endsWith(u' ') && content != QStringLiteral("-- ");
        if (soft && delSp)
            content.chop(1);
        // A change of quote depth ends an open paragraph even after a soft break, so quoted and
        // unquoted text never merge.
        if (open && depth != paragraphDepth) {
            out << paragraph;
            open = false;
        }
        if (!open) {
            // Markers are rewritten as the depth's '>' characters plus one space, e.g. ">>hi"
            // becomes ">> hi".
            paragraph = depth ? QString(depth, u'>') + u' ' + content : content;
            paragraphDepth = depth;
        } else {
            paragraph += content;
        }
        open = soft;
        if (!open)
            out << paragraph;
    }
    if (open)
        out << paragraph;
    return out.join(u'\n');
}

} // namespace qm::engine::reader
