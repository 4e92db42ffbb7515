#include "QtMessageBoxes.h"

#include "ApplicationTitle.h"
#include "BoxText.h"

#include <QMessageBox>

namespace qm {

BoxAnswer QtMessageBoxes::show(const BoxRequest& request)
{
    QMessageBox box(parent_);
    box.setWindowTitle(request.title.isEmpty() ? ApplicationTitle() : request.title);
    box.setTextFormat(Qt::PlainText);
    box.setText(BoxDisplayText(request.text));
    box.setIcon(request.icon == BoxIcon::Warning ? QMessageBox::Warning : QMessageBox::NoIcon);
    box.setWindowModality(Qt::ApplicationModal);
    if (request.buttons == BoxButtons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        return box.exec() == QMessageBox::Yes ? BoxAnswer::Yes : BoxAnswer::No;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return BoxAnswer::Ok;
}

} // namespace qm
