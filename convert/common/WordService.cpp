/*
 * Wraps every automation call to the document service. Small helpers build the Variants the calls
 * take. The start-up check creates an instance and quits it, and the pre-run check looks for a
 * running instance and asks the user. A run works through one WordEntry per entry in a fixed
 * order: CreateWordInstance sets application, OpenInWord needs it and sets document, SaveAsInWord
 * needs document, and QuitWord ends application.
 */
#include "WordService.h"

#include "engine/automation/EngineApplication.h"
#include "engine/output/Outputs.h"
#include "support/MessageBoxes.h"

namespace qm {

using automation::NamedArguments;
using automation::Variant;

namespace {

// The same class name is used both to create an instance and to find a running one.
QString serviceClass() { return QString::fromUtf16(automation::kDocumentServiceClass); }

Variant automationTrue() { return Variant(true); }
Variant automationFalse() { return Variant(false); }
// Format and FileFormat are passed as 16-bit integers, so callers convert their codes to qint16
// before calling this.
Variant integer16(qint16 value) { return Variant::fromValue(value); }
Variant emptyString() { return Variant(QString()); }

} // namespace

QString DocumentServiceName() { return QString::fromUtf16(automation::kEngineApplicationName); }

QString WordStartupFailureText()
{
    return QStringLiteral(
        "Error 842001. A normal instance of Word could not be created.\r\n\r\n"
        "1. Please make sure Word is installed on this computer.\r\n\r\n"
        "2. Please open Word normally and make sure a blank document opens immediately without "
        "any interrupting window (such as an Word file recovery window).\r\n\r\n"
        "3. Please make sure that when you double-click on a DOC or DOCX file that Word opens "
        "normally without any interrupting messages.\r\n\r\n"
        "4. All versions of Word are supported by this software except for the rare Word Starter "
        "and Student editions.");
}

QString WordOpenQuestionText()
{
    return QStringLiteral("Word may be open. It is recommended that you close Word first. Use "
                          "Ctrl+Alt+Del > Task Manager > WINWORD.EXE if necessary.\r\n\r\n"
                          "Would you like to proceed anyway?");
}

// A null result and a thrown createObject are treated alike: both count as no instance.
bool WordStartupCheck(const automation::ClassRegistry& registry, MessageBoxes& boxes,
                      const std::function<void()>& terminate)
{
    // Every failure in here is passed over; only a missing instance counts.
    automation::ObjectPtr word;
    try {
        word = registry.createObject(serviceClass());
    } catch (...) {
    }
    if (!word) {
        // A failing message box is swallowed so that terminate still runs and false is still
        // returned.
        try {
            boxes.inform(WordStartupFailureText());
        } catch (...) {
        }
        if (terminate)
            terminate();
        return false;
    }
    // The test instance is told to quit whether or not it works; a failing Quit still returns
    // true.
    try {
        automation::invoke(word, u"Quit");
    } catch (...) {
    }
    return true;
}

bool IsWordRunning(const automation::ClassRegistry& registry)
{
    try {
        // Both a missing running object and a failing property read throw, and the catch below
        // turns that into false. An object counts only when its default property is a string equal
        // to DocumentServiceName.
        const automation::ObjectPtr word = registry.getRunningObject(serviceClass());
        const Variant name = automation::defaultPropertyOf(word);
        return name.metaType() == QMetaType::fromType<QString>() && name.toString() == DocumentServiceName();
    } catch (...) {
        return false;
    }
}

bool WordOpenCancelsRun(const automation::ClassRegistry& registry, MessageBoxes& boxes)
{
    // Yes continues the run (returns false) and No cancels it (returns true). Failures from
    // askYesNo are not caught here.
    if (IsWordRunning(registry))
        return !boxes.askYesNo(WordOpenQuestionText());
    return false;
}

// The code dereferences the rtf entry's result directly, so it relies on that entry being found.
int RtfFileFormat() { return engine::OutputFormatNamed(QStringLiteral("rtf"))->fileFormat; }

NamedArguments WordOpenArguments(const QString& temporaryPath, const QString& paper,
                                 const automation::MessageOptions& message)
{
    // The fixed arguments are always passed, in this order. The optional ones below are appended
    // only when set, so empty options keep the engine's own defaults.
    NamedArguments arguments{
        {QStringLiteral("Filename"), Variant(temporaryPath)},
        {QStringLiteral("ConfirmConversions"), automationFalse()},
        {QStringLiteral("ReadOnly"), automationFalse()},
        {QStringLiteral("AddToRecentFiles"), automationFalse()},
        {QStringLiteral("PasswordDocument"), emptyString()},
        {QStringLiteral("PasswordTemplate"), emptyString()},
        {QStringLiteral("Revert"), automationFalse()},
        {QStringLiteral("WritePasswordDocument"), emptyString()},
        {QStringLiteral("WritePasswordTemplate"), emptyString()},
        {QStringLiteral("Format"), integer16(qint16(automation::kOpenFormatAuto))},
        {QStringLiteral("XMLTransform"), emptyString()},
    };
    if (!paper.isEmpty())
        arguments.append({QStringLiteral("Paper"), Variant(paper)});
    if (!message.original.isEmpty())
        arguments.append({QStringLiteral("Original"), Variant(message.original)});
    if (!message.originalName.isEmpty())
        arguments.append({QStringLiteral("OriginalName"), Variant(message.originalName)});
    // AttachmentMode::List is never passed explicitly; any other mode is passed by its name.
    if (message.attachments != engine::AttachmentMode::List)
        arguments.append({QStringLiteral("Attachments"), Variant(engine::AttachmentModeName(message.attachments))});
    if (!message.attachmentFolder.isEmpty())
        arguments.append({QStringLiteral("AttachmentFolder"), Variant(message.attachmentFolder)});
    return arguments;
}

NamedArguments WordSaveAsArguments(const QString& outputPath, int fileFormat)
{
    // Unlike Open, SaveAs passes AddToRecentFiles as true.
    return {
        {QStringLiteral("Filename"), Variant(outputPath)},
        {QStringLiteral("FileFormat"), integer16(qint16(fileFormat))},
        {QStringLiteral("LockComments"), automationFalse()},
        {QStringLiteral("Password"), emptyString()},
        {QStringLiteral("AddToRecentFiles"), automationTrue()},
        {QStringLiteral("WritePassword"), emptyString()},
        {QStringLiteral("ReadOnlyRecommended"), automationFalse()},
        {QStringLiteral("EmbedTrueTypeFonts"), automationFalse()},
        {QStringLiteral("SaveNativePictureFormat"), automationFalse()},
        {QStringLiteral("SaveFormsData"), automationFalse()},
        {QStringLiteral("SaveAsAOCELetter"), automationFalse()},
    };
}

void CreateWordInstance(const automation::ClassRegistry& registry, WordEntry& entry)
{
    // The old handle is dropped first, so a throwing createObject leaves application empty rather
    // than pointing at an earlier entry's instance.
    entry.application.reset();
    entry.application = registry.createObject(serviceClass());
}

void OpenInWord(WordEntry& entry, const QString& temporaryPath, const QString& paper,
                const automation::MessageOptions& message)
{
    // A failure in Documents or Open leaves document empty. The application handle is left
    // untouched.
    entry.document.reset();
    const automation::ObjectPtr documents =
        automation::toObject(automation::invoke(entry.application, u"Documents"));
    entry.document = automation::toObject(automation::invoke(documents, u"Open", WordOpenArguments(temporaryPath, paper, message)));
}

void SaveAsRtfInWord(WordEntry& entry, const QString& outputPath)
{
    SaveAsInWord(entry, outputPath, RtfFileFormat());
}

void SaveAsInWord(WordEntry& entry, const QString& outputPath, int fileFormat)
{
    // The call needs the document handle that OpenInWord set; any failure passes to the caller.
    automation::invoke(entry.document, u"SaveAs", WordSaveAsArguments(outputPath, fileFormat));
}

// The handles are not cleared here; the next CreateWordInstance and OpenInWord reset them.
void QuitWord(WordEntry& entry) { automation::invoke(entry.application, u"Quit"); }

} // namespace qm
