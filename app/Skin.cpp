#include "Skin.h"

#include "DesignPalette.h"

#include "support/Failure.h"
#include "support/FileUtils.h"
#include "support/PathUtils.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>

namespace qm {

namespace {

// The desktop's button face with the desktop's text for it, from one palette.
void paintButtonFace(QWidget& widget)
{
    widget.setPalette(SkinSurfacePalette(QApplication::palette()));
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
        // The skin draws the push buttons, often without a face of their own, so
        // the window's face shows through: their text comes from the same palette.
        if (qobject_cast<QPushButton*>(child))
            child->setPalette(SkinSurfacePalette(QApplication::palette()));
    }

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        raise(err::PathFileAccess, path);
    window.setStyleSheet(QString::fromUtf8(file.readAll()));
}

} // namespace qm
