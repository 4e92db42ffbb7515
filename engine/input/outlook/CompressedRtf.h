#pragma once
// The compressed RTF of an Outlook message body (PidTagRtfCompressed): a
// 16-byte header, then either the RTF as it is or the RTF compressed with a
// dictionary of 4096 bytes preloaded with common RTF words, checked by a CRC.

#include <QByteArray>
#include <QString>

namespace qm::engine::outlook {

// The largest RTF a body may decompress to.
inline constexpr qint64 MaxRtfSize = qint64(64) << 20;

struct DecompressedRtf {
    QByteArray rtf;
    QString damage; // why the body cannot be read (empty when it can)
};

// Decompresses a body. A wrong CRC, a size the data does not match, a body
// larger than `budget` or data cut short give the reason and no RTF.
DecompressedRtf DecompressRtf(const QByteArray& compressed, qint64 budget = MaxRtfSize);

// The CRC-32 variant the format uses (no initial or final inversion), and the
// dictionary's first bytes, which writers of compressed RTF share.
quint32 RtfCrc(const char* data, qsizetype size);
const QByteArray& RtfDictionaryStart();

} // namespace qm::engine::outlook
