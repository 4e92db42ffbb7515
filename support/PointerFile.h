#pragma once
// Pointer images kept in files beside the program: cursor files (.cur, with their
// own hot spot) and icon files (.ico, hot spot in the middle).

#include <QByteArray>
#include <QCursor>
#include <QImage>
#include <QPoint>
#include <QString>

#include <optional>

namespace qm {

// The pointer the file holds, or nothing when it is missing or cannot be read.
std::optional<QCursor> LoadPointerFile(const QString& path);

// The bytes of a cursor file showing image, with the given hot spot.
QByteArray CursorFileBytes(const QImage& image, QPoint hotSpot);

// The bytes of an icon file showing image.
QByteArray IconFileBytes(const QImage& image);

} // namespace qm
