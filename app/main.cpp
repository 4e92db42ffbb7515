// Quillmere: converts e-mail messages (.eml) into RTF documents, in batches.

#include "Form1.h"

#include "support/QtFileDialogs.h"
#include "support/QtFolderBrowser.h"
#include "support/QtInputBoxes.h"
#include "support/QtMessageBoxes.h"
#include "support/SettingsStore.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillmere"));

    qm::QtMessageBoxes boxes;
    qm::QtFileDialogs fileDialogs;
    qm::QtFolderBrowser folderBrowser;
    qm::QtInputBoxes inputBoxes;
    qm::SettingsStore settings;

    qm::Form1 form({boxes, fileDialogs, folderBrowser, inputBoxes, settings,
                    QCoreApplication::applicationDirPath()});
    form.Form_Load();
    boxes.setParent(&form);
    inputBoxes.setParent(&form);
    form.show();
    return app.exec();
}
