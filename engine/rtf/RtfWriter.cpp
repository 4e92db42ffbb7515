#include "RtfWriter.h"

#include "RtfBodyWriter.h"
#include "RtfColorTable.h"
#include "RtfFontTable.h"
#include "RtfListTable.h"
#include "RtfOutput.h"
#include "RtfPageSetup.h"
#include "RtfResourceLookup.h"
#include "RtfUnits.h"
#include "support/Failure.h"

#include <QFileInfo>
#include <QTemporaryFile>
#include <QTextDocument>

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

namespace qm::engine {

namespace {

// What a newly created file gets: read and write for all, less the user's umask.
QFile::Permissions newFilePermissions()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    QFile::Permissions permissions;
    const mode_t mode = 0666 & ~mask;
    if (mode & S_IRUSR) permissions |= QFile::ReadOwner | QFile::ReadUser;
    if (mode & S_IWUSR) permissions |= QFile::WriteOwner | QFile::WriteUser;
    if (mode & S_IRGRP) permissions |= QFile::ReadGroup;
    if (mode & S_IWGRP) permissions |= QFile::WriteGroup;
    if (mode & S_IROTH) permissions |= QFile::ReadOther;
    if (mode & S_IWOTH) permissions |= QFile::WriteOther;
    return permissions;
}

int defaultHalfPoints(const QFont& font)
{
    qreal points = 12;
    if (font.pointSizeF() > 0)
        points = font.pointSizeF();
    else if (font.pixelSize() > 0)
        points = font.pixelSize() * 0.75;
    return qBound(2, qRound(points * 2), 3276);
}

void writeInfoText(RtfOutput& out, const char* name, const QString& text)
{
    if (text.isEmpty())
        return;
    out.open();
    out.word(name);
    out.text(text);
    out.close();
}

void writeInfo(RtfOutput& out, const DocumentInfo& info)
{
    out.open();
    out.word("info");
    writeInfoText(out, "title", info.title);
    writeInfoText(out, "author", info.author);
    if (info.created.isValid()) {
        const QDateTime local = info.created.toLocalTime();
        out.open();
        out.word("creatim");
        out.word("yr", local.date().year());
        out.word("mo", local.date().month());
        out.word("dy", local.date().day());
        out.word("hr", local.time().hour());
        out.word("min", local.time().minute());
        out.word("sec", local.time().second());
        out.close();
    }
    out.close();
    out.newline();
}

} // namespace

QByteArray WriteRtf(const EngineDocument& document)
{
    QTextDocument empty;
    QTextDocument* text = document.text ? document.text.get() : &empty;

    const RtfPageSetup page = PageSetupForLocale(QLocale());
    const QFont defaultFont = text->defaultFont();
    RtfFontTable fonts(defaultFont.families().isEmpty() ? QStringList{defaultFont.family()}
                                                        : defaultFont.families());
    RtfColorTable colors;
    const int indentStep = qMax(1, PixelsToTwips(text->indentWidth()));
    RtfListTable lists(indentStep);
    const RtfResourceLookup resources(text);

    RtfOutput body;
    body.reserve(qsizetype(text->characterCount()) * 5 / 4 + 4096);
    RtfBodyContext context{body, fonts, colors, lists, resources};
    context.textWidth = page.textWidth();
    context.defaultHalfPoints = defaultHalfPoints(defaultFont);
    context.indentStep = indentStep;
    RtfBodyWriter(*text, context).write();

    RtfOutput head;
    head.raw("{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\\deftab720");
    head.newline();
    fonts.write(head);
    colors.write(head);
    lists.write(head);
    head.raw("{\\*\\generator Quillmere;}");
    head.newline();
    writeInfo(head, document.info);
    head.word("paperw", page.paperWidth);
    head.word("paperh", page.paperHeight);
    head.word("margl", page.marginLeft);
    head.word("margr", page.marginRight);
    head.word("margt", page.marginTop);
    head.word("margb", page.marginBottom);
    head.word("viewkind", 1);
    head.newline();
    head.word("sectd");
    head.newline();

    QByteArray result = head.take();
    const QByteArray& bodyBytes = body.bytes();
    result.reserve(result.size() + bodyBytes.size() + 4);
    result.append(bodyBytes);
    result.append("}\n");
    return result;
}

void SaveAsRtf(const EngineDocument& document, const QString& path)
{
    const QByteArray rtf = WriteRtf(document);
    const QFileInfo target(path);
    const QFileInfo folder(target.absolutePath());
    if (path.isEmpty() || !folder.exists() || !folder.isDir())
        raise(err::PathNotFound, path);
    if (target.isDir())
        raise(err::PathFileAccess, path);

    // Written beside the target under a temporary name, then renamed over it: a
    // failed save never leaves a half-written RTF, and an old one stays whole
    // until the new one is complete. There is no flush to disk per file: the RTF
    // can always be made again from its message, and waiting for the disk made
    // every save several times slower.
    QTemporaryFile file(target.absolutePath() + QStringLiteral("/.quillmere-XXXXXX.tmp"));
    errno = 0;
    if (!file.open()) {
        const int error = errno;
        if (error == EACCES || error == EPERM || error == EROFS || !folder.isWritable())
            raise(err::PermissionDenied, path);
        raise(err::PathFileAccess, path);
    }
    // A read-only result is replaced like any other (replacing a name needs
    // permission on the folder, not on the file) and the new one keeps its
    // permissions, so it stays read-only.
    struct stat existing;
    if (::stat(QFile::encodeName(path).constData(), &existing) == 0)
        ::fchmod(file.handle(), existing.st_mode & 07777); // a replaced result keeps its permissions
    else
        file.setPermissions(newFilePermissions());
    if (file.write(rtf) != rtf.size() || !file.flush())
        raise(err::PathFileAccess, path);
    file.close();
    if (::rename(QFile::encodeName(file.fileName()).constData(),
                 QFile::encodeName(path).constData()) != 0)
        raise(errno == EACCES || errno == EPERM ? err::PermissionDenied : err::PathFileAccess, path);
    file.setAutoRemove(false); // it carries the target's name now
}

} // namespace qm::engine
