#include "HeaderBlockMarker.h"

#include <QRandomGenerator>

#include <algorithm>

namespace qm::engine {

namespace {

// 32 hexadecimal digits: the one given by the process that started this one,
// else drawn here.
const QByteArray& secret()
{
    static const QByteArray value = [] {
        const QByteArray given = qgetenv(kHeaderBlockSecretVariable);
        static const QByteArray hex = "0123456789abcdef";
        if (given.size() == 32 && std::all_of(given.begin(), given.end(), [](char c) { return hex.contains(c); }))
            return given;
        quint64 drawn[2];
        QRandomGenerator::system()->fillRange(drawn);
        return QByteArray(reinterpret_cast<const char*>(drawn), sizeof drawn).toHex();
    }();
    return value;
}

} // namespace

const QByteArray& HeaderBlockMarker()
{
    static const QByteArray marker = "<!-- Quillmere header block " + secret() + " -->";
    return marker;
}

QByteArray HeaderBlockSecret() { return secret(); }

} // namespace qm::engine
