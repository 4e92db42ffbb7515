#include "AttachmentFileName.h"

#include "SafeFileName.h"

namespace qm {

namespace {

// The extension of a name (".pdf"), when it looks like one: short, after a
// stem, no spaces.
QString extensionOf(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0 || name.size() - dot > 16)
        return {};
    const QString extension = name.mid(dot);
    return extension.contains(u' ') ? QString() : extension;
}

} // namespace

QString SafeAttachmentFileName(const QString& name)
{
    const QString whole = SafeFileName(name, 4 * AttachmentFileNameBytes);
    const QString extension = extensionOf(whole);
    const QString stem = SafeFileName(whole.chopped(extension.size()), AttachmentFileNameBytes - int(extension.toUtf8().size()));
    if (stem.isEmpty())
        return QStringLiteral("unnamed") + extension;
    return stem + extension;
}

QString UniqueFileNames::take(const QString& safeName)
{
    QString name = safeName;
    const QString extension = extensionOf(safeName);
    const QString stem = safeName.chopped(extension.size());
    for (int number = 2; taken_.contains(name.toLower()); ++number) {
        const QString suffix = QStringLiteral(" (%1)").arg(number);
        // Still within the length: the stem gives way to the number.
        const int room = AttachmentFileNameBytes - int((suffix + extension).toUtf8().size());
        name = SafeFileName(stem, room) + suffix + extension;
    }
    taken_.insert(name.toLower());
    return name;
}

} // namespace qm
