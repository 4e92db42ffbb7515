/*
 * Shows a single-line text prompt with QInputDialog, parented to the stored widget.
 */
#include "QtInputBoxes.h"

#include "ApplicationTitle.h"
#include "BoxText.h"

#include <QInputDialog>

namespace qm {

QString QtInputBoxes::InputBox(const QString& prompt, const QString& title,
                               const QString& defaultText)
{
    bool ok = false;
    const QString answer = QInputDialog::getText(
        parent_, title.isEmpty() ? ApplicationTitle() : title, BoxDisplayText(prompt),
        QLineEdit::Normal, defaultText, &ok);
    // Cancel is told apart by ok, so a cancelled box returns a null string even if text was typed.
    return ok ? answer : QString();
}

} // namespace qm
