#pragma once
// The program's text cipher: a character-by-character substitution over the byte
// codes 1 to 255, keyed by a repeating key. It only keeps the sample record from
// being read at a glance in the settings file; it is not a protection.
//
// Texts are worked on as the bytes of their UTF-8 form; the result holds one
// character per byte, with that byte's code (so every non-ASCII path survives,
// and the settings store keeps the characters exactly).

#include <QString>

#include <functional>

namespace qm {

// The key of the sample record.
inline constexpr char kSampleKey[] = "tarnwick";

// Each yields to the window system as the loop goes (yield may be empty).
QString EncipherText(const QString& text, const QByteArray& key,
                     const std::function<void()>& yield = {});
QString DecipherText(const QString& text, const QByteArray& key,
                     const std::function<void()>& yield = {});

} // namespace qm
