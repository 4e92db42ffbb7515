// quillmere-convert [-o DIR] FILE...: converts messages without a window.
#include "convert/CommandLineConverter.h"
#include "engine/automation/EngineApplication.h"

#include <QGuiApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    // The engine lays out text and images but never shows anything.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    qm::automation::ClassRegistry registry;
    qm::automation::RegisterEngine(registry, qm::automation::RunningTable::forUser());
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    return qm::RunCommandLine(arguments, registry, out, err);
}
