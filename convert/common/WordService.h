#pragma once
// Every contact of the program with the document service ("Word.Application"):
// the start-up check, the check before a run, and the four calls per entry of
// the conversion run (steps 192 to 198). The service is reached through the
// class registry the caller passes in.

#include "engine/automation/ClassRegistry.h"
#include "engine/automation/EngineApplication.h"

#include <QString>

#include <functional>

namespace qm {

class MessageBoxes;

// The name a running document service must report to count as running.
QString DocumentServiceName();

// The five-paragraph message shown when no instance can be created.
QString WordStartupFailureText();
// The question asked before a run when an instance is running already.
QString WordOpenQuestionText();

// Creates an instance and tells it to quit, ignoring every failure. When no
// instance was obtained, shows the startup failure message and calls terminate
// (which ends the program); returns false then, true otherwise.
bool WordStartupCheck(const automation::ClassRegistry& registry, MessageBoxes& boxes,
                      const std::function<void()>& terminate);

// True when a running instance is found and its default property is the
// document service's name. Any failure gives false. The instance is not told to quit.
bool IsWordRunning(const automation::ClassRegistry& registry);

// True when the run must not start: an instance is running and the user answered
// No to the question. Failures pass to the caller.
bool WordOpenCancelsRun(const automation::ClassRegistry& registry, MessageBoxes& boxes);

// The FileFormat code of RTF, the format the window writes.
int RtfFileFormat();

// The named arguments of the two document calls, in the order passed. A paper
// ("a4", "letter") goes to the engine's own "Paper" argument; the window names
// none, and the engine lays the document out for the locale's paper.
// The converter's message options go to the engine's own arguments of Open
// (EngineApplication.h) when they differ from the window's.
automation::NamedArguments WordOpenArguments(const QString& temporaryPath, const QString& paper = QString(),
                                             const automation::MessageOptions& message = {});
automation::NamedArguments WordSaveAsArguments(const QString& outputPath, int fileFormat = RtfFileFormat());

// The handles of one entry of the run. Each step clears the handle it sets
// before trying, so a failed step leaves no handle of an earlier entry behind.
struct WordEntry {
    automation::ObjectPtr application;
    automation::ObjectPtr document;
};

// Step 192: a new instance.
void CreateWordInstance(const automation::ClassRegistry& registry, WordEntry& entry);
// Step 194: Documents.Open of the temporary file.
void OpenInWord(WordEntry& entry, const QString& temporaryPath, const QString& paper = QString(),
                const automation::MessageOptions& message = {});
// Step 196: SaveAs RTF under the output path.
void SaveAsRtfInWord(WordEntry& entry, const QString& outputPath);
// The same in another format (a FileFormat code of SaveAs).
void SaveAsInWord(WordEntry& entry, const QString& outputPath, int fileFormat);
// Step 198: Quit.
void QuitWord(WordEntry& entry);

} // namespace qm
