#include "Skin.h"

#include "support/Failure.h"
#include "support/FileUtils.h"
#include "support/PathUtils.h"

#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QWidget>

namespace qm {

namespace {

void paintButtonFace(QWidget& widget)
{
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, widget.palette().color(QPalette::Button));
    widget.setPalette(palette);
    widget.setAutoFillBackground(true);
}

} // namespace

QString SkinFilePath(const QString& programFolder)
{
    return programFolder + kSeparator + QStringLiteral("x") + kSeparator + QStringLiteral("o.cjs");
}

void ApplySkin(QWidget& window, const QString& programFolder)
{
    const QString path = SkinFilePath(programFolder);
    const QString folder = GetFolderPath(path);
    if (!ListFiles(folder, GetFileName(path)).contains(GetFileName(path)))
        return;

    paintButtonFace(window);
    const auto children = window.findChildren<QWidget*>();
    for (QWidget* child : children) {
        if (qobject_cast<QRadioButton*>(child) || qobject_cast<QCheckBox*>(child) ||
            qobject_cast<QGroupBox*>(child) || qobject_cast<QLabel*>(child))
            paintButtonFace(*child);
    }

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        raise(err::PathFileAccess, path);
    window.setStyleSheet(QString::fromUtf8(file.readAll()));
}

} // namespace qm
