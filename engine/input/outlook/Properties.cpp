/*
 * Turns raw property values into typed results. set and setLoader store each value either as its
 * bytes or as a loader, and string, integer, real and time decode the little-endian bytes by the
 * stored type. A value behind a loader is loaded again on every read until a result no larger than
 * KeptSize comes back; those bytes then replace the loader. The free helpers map code pages to
 * charset names, FILETIME ticks to UTC times and property types to their fixed sizes, and the
 * Psetid functions build the 16-byte set identifiers that named lookups compare against.
 */
#include "Properties.h"

#include "engine/input/reader/CharsetDecoding.h"

#include <QtEndian>

namespace qm::engine::outlook {

namespace {

// {000620xx-0000-0000-C000-000000000046} in the byte order files keep GUIDs in.
QByteArray mapiGuid(quint8 a, quint8 b, quint8 c)
{
    const char bytes[16] = {char(a), char(b), char(c), 0, 0, 0, 0, 0, char(0xC0), 0, 0, 0, 0, 0, 0, 0x46};
    return QByteArray(bytes, 16);
}

// Drops every trailing U+0000, so a value stored as "ab\0\0" reads as "ab"; NULs inside the text
// stay.
QString withoutTrailingNuls(QString text)
{
    while (text.endsWith(QChar(0)))
        text.chop(1);
    return text;
}

} // namespace

QByteArray PsetidCommon() { return mapiGuid(0x08, 0x20, 0x06); }
QByteArray PsetidAppointment() { return mapiGuid(0x02, 0x20, 0x06); }
QByteArray PsetidAddress() { return mapiGuid(0x04, 0x20, 0x06); }
QByteArray PsetidTask() { return mapiGuid(0x03, 0x20, 0x06); }
QByteArray PsetidNote() { return mapiGuid(0x0E, 0x20, 0x06); }
QByteArray PsInternetHeaders() { return mapiGuid(0x86, 0x03, 0x02); }
QByteArray PsetidMeeting() { return QByteArray::fromHex("90dad86e0b451b1098da00aa003f1305"); }

// Any type not listed gives 0, strings, binaries, objects and multi-valued types among them, so
// their size has to come from the data itself.
int FixedSize(quint16 type)
{
    switch (type) {
    case pt::Short: return 2;
    case pt::Long:
    case pt::Float:
    case pt::Error:
    case pt::Boolean: return 4;
    case pt::Double:
    case pt::Currency:
    case pt::AppTime:
    case pt::Integer64:
    case pt::SystemTime: return 8;
    case pt::Guid: return 16;
    default: return 0;
    }
}

QByteArray CharsetOfCodepage(qint64 codepage)
{
    switch (codepage) {
    case 437: return "ibm437";
    case 850: return "ibm850";
    case 852: return "ibm852";
    case 866: return "ibm866";
    case 874: return "windows-874";
    case 932: return "shift_jis";
    case 936: return "gbk";
    case 949: return "cp949";
    case 950: return "big5";
    case 1200: return "utf-16le";
    case 1201: return "utf-16be";
    case 1250:
    case 1251:
    case 1252:
    case 1253:
    case 1254:
    case 1255:
    case 1256:
    case 1257:
    // The Windows code pages 1250 to 1258 keep their number: 1251 gives "windows-1251".
    case 1258: return "windows-" + QByteArray::number(codepage);
    case 10000: return "macintosh";
    case 20127: return "us-ascii";
    case 20866: return "koi8-r";
    case 21866: return "koi8-u";
    case 28591:
    case 28592:
    case 28593:
    case 28594:
    case 28595:
    case 28596:
    case 28597:
    case 28598:
    case 28599:
    case 28603:
    // The ISO 8859 code pages are 28590 plus the part number: 28605 gives "iso-8859-15" and 28603
    // gives "iso-8859-13".
    case 28605: return "iso-8859-" + QByteArray::number(codepage - 28590);
    case 50220:
    case 50221:
    // All three ISO-2022-JP code pages map to the one charset name.
    case 50222: return "iso-2022-jp";
    case 50225: return "iso-2022-kr";
    case 51932: return "euc-jp";
    case 51936: return "gb2312";
    case 51949: return "euc-kr";
    case 52936: return "hz-gb-2312";
    case 54936: return "gb18030";
    case 65000: return "utf-7";
    case 65001: return "utf-8";
    // An unknown code page, 0 or a negative one included, gives an empty name.
    default: return {};
    }
}

QDateTime FromFileTime(quint64 ticks)
{
    // 1601-01-01 to 1970-01-01 is 11644473600 seconds.
    constexpr qint64 EpochDifference = 11644473600LL;
    // Zero, and any tick count from 0x7FFFFFFFFFFFFFFF up, gives an invalid QDateTime instead of a
    // time.
    if (ticks == 0 || ticks >= 0x7FFFFFFFFFFFFFFFULL)
        return {};
    // Ticks are 100 ns, so dividing by 10000 gives milliseconds since 1601, and subtracting the
    // epoch gap moves them to 1970. Example: 116444736000000000 ticks give 11644473600000 ms,
    // minus 11644473600000 is 0, which is 1970-01-01T00:00 UTC; earlier times come out negative.
    const qint64 milliseconds = qint64(ticks / 10000) - EpochDifference * 1000;
    return QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC);
}

void PropertyBag::set(quint16 id, quint16 type, QByteArray bytes)
{
    // Where a file has both, the Unicode string wins.
    if (type == pt::String8 && this->type(id) == pt::Unicode)
        return;
    Value value;
    value.type = type;
    // For a plain value, size is its byte count, so size() reports the same kind of number it
    // reports for loader-backed values.
    value.size = bytes.size();
    value.bytes = std::move(bytes);
    // QHash::insert replaces any earlier value for the id. A String8 that arrives after a Unicode
    // value is dropped above, while a Unicode value that arrives after a String8 replaces it, so
    // either order ends with the Unicode string.
    values_.insert(id, std::move(value));
}

void PropertyBag::setLoader(quint16 id, quint16 type, qint64 size, std::function<QByteArray()> load)
{
    // The same rule as in set: a Unicode value already stored beats a loader-backed 8-bit one.
    if (type == pt::String8 && this->type(id) == pt::Unicode)
        return;
    Value value;
    value.type = type;
    // size is the caller's stated length; size() returns it without running the loader.
    value.size = size;
    value.load = std::move(load);
    values_.insert(id, std::move(value));
}

quint16 PropertyBag::type(quint16 id) const
{
    const auto it = values_.constFind(id);
    return it == values_.cend() ? 0 : it->type;
}

std::optional<QByteArray> PropertyBag::bytes(quint16 id) const
{
    // values_ is mutable, which lets this const reader cache a loaded value in place.
    const auto it = values_.find(id);
    if (it == values_.end())
        return std::nullopt;
    if (!it->load)
        return it->bytes;
    // The loader runs on every read until a result small enough to keep comes back. Larger results
    // are returned but not stored, so each read of a value over KeptSize loads it again.
    QByteArray loaded = it->load();
    // KeptSize is 1 << 20: a 1,048,576-byte result is cached and its loader dropped, but a
    // 1,048,577-byte one is not.
    if (loaded.size() <= KeptSize) {
        it->bytes = loaded;
        it->load = nullptr;
    }
    return loaded;
}

qint64 PropertyBag::size(quint16 id) const
{
    const auto it = values_.constFind(id);
    return it == values_.cend() ? -1 : it->size;
}

QString PropertyBag::string(quint16 id) const
{
    const quint16 t = type(id);
    const std::optional<QByteArray> raw = bytes(id);
    if (!raw)
        return {};
    if (t == pt::Unicode)
        return withoutTrailingNuls(QString::fromUtf16(reinterpret_cast<const char16_t*>(raw->constData()),
                                                      raw->size() / 2));
    if (t != pt::String8)
        return {};
    QByteArray text = *raw;
    while (text.endsWith('\0'))
        text.chop(1);
    // 8-bit strings are converted with the bag's charset; when that conversion yields a null
    // string, decodeText with no charset is used instead.
    const QString converted = reader::convertCharset(text, charset_);
    return converted.isNull() ? reader::decodeText(text, {}, false) : converted;
}

std::optional<qint64> PropertyBag::integer(quint16 id) const
{
    const auto it = values_.constFind(id);
    // Loader-backed values give nullopt without being loaded.
    if (it == values_.cend() || it->load)
        return std::nullopt;
    const QByteArray& b = it->bytes;
    switch (it->type) {
    case pt::Short:
        // Short is signed: the bytes FF FF read as -1, not 65535.
        return b.size() >= 2 ? std::optional<qint64>(qFromLittleEndian<qint16>(b.constData())) : std::nullopt;
    case pt::Boolean:
        // Two bytes are the value; writers pad it to four with anything.
        return b.size() >= 2 ? std::optional<qint64>(qFromLittleEndian<quint16>(b.constData()) != 0)
                             : std::nullopt;
    case pt::Long:
    case pt::Error:
        return b.size() >= 4 ? std::optional<qint64>(qFromLittleEndian<qint32>(b.constData())) : std::nullopt;
    case pt::Integer64:
        return b.size() >= 8 ? std::optional<qint64>(qFromLittleEndian<qint64>(b.constData())) : std::nullopt;
    default:
        return std::nullopt;
    }
}

std::optional<double> PropertyBag::real(quint16 id) const
{
    const auto it = values_.constFind(id);
    if (it == values_.cend() || it->load)
        return std::nullopt;
    const QByteArray& b = it->bytes;
    if (it->type == pt::Double && b.size() >= 8)
        return qFromLittleEndian<double>(b.constData());
    if (it->type == pt::Float && b.size() >= 4)
        return double(qFromLittleEndian<float>(b.constData()));
    // Integer types fall back to integer(), so a Boolean reads as 0.0 or 1.0 and a Long of 7 reads
    // as 7.0.
    if (const std::optional<qint64> value = integer(id))
        return double(*value);
    return std::nullopt;
}

QDateTime PropertyBag::time(quint16 id) const
{
    const auto it = values_.constFind(id);
    // A loader-backed value keeps empty bytes, so it reads as an invalid time.
    if (it == values_.cend() || it->type != pt::SystemTime || it->bytes.size() < 8)
        return {};
    return FromFileTime(qFromLittleEndian<quint64>(it->bytes.constData()));
}

std::optional<quint16> PropertyBag::namedId(const PropertyName& name) const
{
    if (!names_)
        return std::nullopt;
    // Scans the whole name map in order. When two ids share a name, whichever the hash yields
    // first is returned.
    for (auto it = names_->cbegin(); it != names_->cend(); ++it)
        if (it.value() == name)
            return it.key();
    return std::nullopt;
}

quint16 PropertyBag::named(const QByteArray& guid, quint32 number) const
{
    // The name looked up has an empty string name, and operator== compares all three fields, so
    // only entries with this set, this number and no string name match.
    return namedId(PropertyName{guid, number, {}}).value_or(0);
}

} // namespace qm::engine::outlook
