#pragma once
// Reading little-endian values from untrusted bytes, never past their end: a
// read that would leave them marks the reader failed and gives zero, so a
// blob is checked once, after its reads, instead of before every one.

#include <QByteArray>
#include <QtEndian>

namespace qm::engine::outlook {

class LittleEndianReader {
public:
    explicit LittleEndianReader(const QByteArray& bytes, qsizetype at = 0) : bytes_(bytes), at_(at) {}

    template <typename T>
    T take()
    {
        if (failed || at_ < 0 || at_ + qsizetype(sizeof(T)) > bytes_.size()) {
            failed = true;
            return T(0);
        }
        const T value = qFromLittleEndian<T>(bytes_.constData() + at_);
        at_ += sizeof(T);
        return value;
    }
    void skip(qsizetype n)
    {
        if (n < 0 || at_ + n > bytes_.size())
            failed = true;
        else
            at_ += n;
    }
    qsizetype at() const { return at_; }
    qsizetype left() const { return bytes_.size() - at_; }

    bool failed = false;

private:
    const QByteArray& bytes_;
    qsizetype at_;
};

} // namespace qm::engine::outlook
