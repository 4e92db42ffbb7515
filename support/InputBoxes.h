#pragma once
#include <QString>

namespace qm {

// The input box: a prompt, a title (empty: the application title) and a preset
// answer. Returns the answer, or the empty text when the user cancelled.
class InputBoxes {
public:
    virtual ~InputBoxes() = default;
    virtual QString InputBox(const QString& prompt, const QString& title,
                             const QString& defaultText) = 0;
};

} // namespace qm
