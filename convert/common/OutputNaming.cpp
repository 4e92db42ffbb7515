/*
 * Names results. ResultPath and MailboxOutputFolder join a name to a folder by the same rule,
 * MailboxDocumentName and ArchiveDocumentPath name a mailbox's items, and ResultClaims maps each
 * cleaned absolute output path to its first writer.
 */
#include "OutputNaming.h"

#include "support/PathUtils.h"
#include "support/SafeFileName.h"

#include <QDir>
#include <QStringList>
#include <QFileInfo>

namespace qm {

QString ResultPath(const QString& input, const QString& folder, const QString& extension)
{
    const QString name = StripExtension(GetFileName(input)) + u'.' + extension;
    const QString place = folder.isEmpty() ? GetFolderPath(input) : folder;
    // A folder that ends in its separator (the root, "/") takes the name
    // directly, so it cannot turn into a network prefix.
    return CollapseBackslashes(place.endsWith(kSeparator) ? place + name : place + kSeparator + name);
}

QString MailboxDocumentName(int position, const QString& subject, const QString& extension)
{
    QString name = SafeFileName(subject, 80);
    if (name.isEmpty())
        name = QStringLiteral("no-subject");
    // Position 7 and subject "Hi" give "00007-Hi.rtf"; the width 5 is a minimum, so 123456 keeps
    // all six digits.
    return QStringLiteral("%1-%2.%3").arg(position, 5, 10, QLatin1Char('0')).arg(name, extension);
}

QString ArchiveDocumentPath(const QStringList& folders, int position, const QString& subject, const QString& extension)
{
    QString path;
    for (const QString& folder : folders) {
        const QString name = SafeFileName(folder, 80);
        // Each folder becomes one path segment: {"Inbox"} gives "Inbox/00001-…".
        path += (name.isEmpty() ? QStringLiteral("folder") : name) + u'/';
    }
    return path + MailboxDocumentName(position, subject, extension);
}

QString MailboxOutputFolder(const QString& mailbox, const QString& folder)
{
    const QFileInfo info(QDir::cleanPath(mailbox));
    QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString extension = dot > 0 ? name.mid(dot + 1).toLower() : QString();
    // dot > 0 makes a name with a leading dot (".mbox") count as having no extension: "mail.pst"
    // gives "mail-documents", "box.mbox" gives "box", "box" gives "box-documents".
    if (extension == u"pst" || extension == u"ost")
        name = name.left(dot) + QStringLiteral("-documents");
    else
        name = dot > 0 ? name.left(dot) : name + QStringLiteral("-documents");
    const QString place = folder.isEmpty() ? info.absolutePath() : folder;
    return CollapseBackslashes(place.endsWith(kSeparator) ? place + name : place + kSeparator + name);
}

QString ResultClaims::claim(const QString& output, const QString& writer)
{
    // The cleaned absolute path makes "a.rtf" and "./a.rtf" one key.
    const QString key = QDir::cleanPath(QFileInfo(output).absoluteFilePath());
    const auto earlier = writers_.constFind(key);
    if (earlier == writers_.constEnd()) {
        writers_.insert(key, writer);
        return {};
    }
    // The first writer stays; the same writer claiming again also gets this reason.
    return QStringLiteral("would overwrite %1, the result of %2").arg(output, *earlier);
}

} // namespace qm
