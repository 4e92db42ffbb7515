#include "HeaderBlockMarker.h"

#include <QRandomGenerator>

namespace qm::engine {

const QByteArray& HeaderBlockMarker()
{
    static const QByteArray marker = [] {
        quint64 secret[2];
        QRandomGenerator::system()->fillRange(secret);
        const QByteArray bytes(reinterpret_cast<const char*>(secret), sizeof secret);
        return "<!-- Quillmere header block " + bytes.toHex() + " -->";
    }();
    return marker;
}

} // namespace qm::engine
