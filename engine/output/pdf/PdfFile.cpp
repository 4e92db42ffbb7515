#include "PdfFile.h"

#include <zlib.h>

#include "support/Failure.h"

#include <cmath>
#include <cstdio>

namespace qm::engine::pdf {

void AppendNumber(QByteArray& out, double value)
{
    if (!std::isfinite(value))
        value = 0;
    // Four decimals are far finer than any device; integers are written as such.
    long long scaled = std::llround(value * 10000.0);
    if (scaled < 0) {
        out += '-';
        scaled = -scaled;
    }
    // A page's content is mostly numbers: they are written by hand, digits
    // from the right, without the cost of a formatted print.
    unsigned long long whole = static_cast<unsigned long long>(scaled) / 10000;
    unsigned fraction = unsigned(static_cast<unsigned long long>(scaled) % 10000);
    char digits[32];
    char* end = digits + sizeof digits;
    char* at = end;
    if (fraction != 0) {
        int last = 4; // decimals without the trailing zeros
        while (fraction % 10 == 0) {
            fraction /= 10;
            --last;
        }
        for (int i = 0; i < last; ++i) {
            *--at = char('0' + fraction % 10);
            fraction /= 10;
        }
        *--at = '.';
    }
    do {
        *--at = char('0' + whole % 10);
        whole /= 10;
    } while (whole != 0);
    out.append(at, end - at);
}

QByteArray Number(double value)
{
    QByteArray out;
    AppendNumber(out, value);
    return out;
}

QByteArray Name(const QByteArray& name)
{
    QByteArray out = "/";
    for (const char c : name) {
        const uchar u = uchar(c);
        if (u <= 0x20 || u >= 0x7f || c == '#' || c == '/' || c == '%' || c == '(' || c == ')' || c == '<' ||
            c == '>' || c == '[' || c == ']' || c == '{' || c == '}')
            out += '#' + QByteArray::number(u, 16).rightJustified(2, '0').toUpper();
        else
            out += c;
    }
    return out;
}

PdfFile::PdfFile(QIODevice& device, const char* version) : device_(device)
{
    // The comment of four bytes above 127 tells tools the file is binary.
    put("%PDF-" + QByteArray(version) + "\n%\xe2\xe3\xcf\xd3\n");
}

void PdfFile::put(const QByteArray& bytes)
{
    if (device_.write(bytes) != bytes.size())
        raise(err::PathFileAccess);
    offset_ += bytes.size();
}

int PdfFile::reserve()
{
    offsets_.push_back(-1);
    return int(offsets_.size());
}

void PdfFile::startObject(int number)
{
    offsets_[size_t(number - 1)] = offset_;
    put(QByteArray::number(number) + " 0 obj\n");
}

int PdfFile::write(const QByteArray& body, int number)
{
    if (number <= 0)
        number = reserve();
    startObject(number);
    put(body);
    put("\nendobj\n");
    return number;
}

int PdfFile::writeStream(const QByteArray& dictionary, const QByteArray& data, bool compress, int number)
{
    if (number <= 0)
        number = reserve();
    startObject(number);
    if (compress && !data.isEmpty()) {
        // Qt's compression gives the zlib stream PDF reads after four bytes of
        // length. The fastest level: fonts and pictures make up most of the
        // data, and a higher one makes the file a few percent smaller at twice
        // the cost.
        const QByteArray packed = qCompress(data, 1);
        const qsizetype length = packed.size() - 4;
        put("<<" + dictionary + " /Length " + QByteArray::number(length) + " /Filter /FlateDecode>>\nstream\n");
        if (device_.write(packed.constData() + 4, length) != length)
            raise(err::PathFileAccess);
        offset_ += length;
    } else {
        put("<<" + dictionary + " /Length " + QByteArray::number(data.size()) + ">>\nstream\n");
        put(data);
    }
    put("\nendstream\nendobj\n");
    return number;
}

bool PdfFile::writeStreamFrom(const QByteArray& dictionary,
                              const std::function<bool(const std::function<bool(const char*, qsizetype)>& sink)>& read,
                              int number)
{
    const int length = reserve();
    startObject(number);
    put("<<" + dictionary + " /Length " + QByteArray::number(length) + " 0 R /Filter /FlateDecode>>\nstream\n");
    const qint64 begin = offset_;
    z_stream z{};
    deflateInit(&z, 1);
    char out[65536];
    const auto drain = [&](int flush) {
        do {
            z.next_out = reinterpret_cast<Bytef*>(out);
            z.avail_out = sizeof out;
            deflate(&z, flush);
            put(QByteArray::fromRawData(out, qsizetype(sizeof out - z.avail_out)));
        } while (z.avail_out == 0);
    };
    const bool whole = read([&](const char* data, qsizetype size) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        z.avail_in = uInt(size);
        drain(Z_NO_FLUSH);
        return true;
    });
    z.next_in = nullptr;
    z.avail_in = 0;
    drain(Z_FINISH);
    deflateEnd(&z);
    const qint64 size = offset_ - begin;
    put("\nendstream\nendobj\n");
    write(QByteArray::number(size), length);
    return whole;
}

void PdfFile::finish(int catalog, int info)
{
    const qint64 xref = offset_;
    QByteArray table = "xref\n0 " + QByteArray::number(qsizetype(offsets_.size()) + 1) + "\n0000000000 65535 f \n";
    for (const qint64 offset : offsets_) {
        // An object reserved and never written is a free entry.
        if (offset < 0)
            table += "0000000000 65535 f \n";
        else
            table += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    }
    put(table);
    const QByteArray id =
        identifier_.isEmpty() ? QByteArray() : " /ID [<" + identifier_.toHex() + "> <" + identifier_.toHex() + ">]";
    put("trailer\n<</Size " + QByteArray::number(qsizetype(offsets_.size()) + 1) + " /Root " +
        QByteArray::number(catalog) + " 0 R /Info " + QByteArray::number(info) + " 0 R" + id + ">>\nstartxref\n" +
        QByteArray::number(xref) + "\n%%EOF\n");
}

} // namespace qm::engine::pdf
