// Draws the product icon into a hicolor icon theme folder for the desktop, one
// PNG file per size: <folder>/<size>x<size>/apps/<name>.png.
// Usage: quill_drawicons <folder> <name>

#include "ProductIcon.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: quill_drawicons <folder> <name>\n");
        return 2;
    }
    const QDir theme(QString::fromLocal8Bit(argv[1]));
    const QString name = QString::fromLocal8Bit(argv[2]);
    for (int size : qm::kProductIconSizes) {
        const QString folder = theme.filePath(QStringLiteral("%1x%1/apps").arg(size));
        const QString file = folder + QLatin1Char('/') + name + QStringLiteral(".png");
        if (!QDir().mkpath(folder) || !qm::DrawProductIcon(size).save(file, "PNG")) {
            std::fprintf(stderr, "quill_drawicons: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
