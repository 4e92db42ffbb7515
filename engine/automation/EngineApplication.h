#pragma once
// The document engine as an automation class: the application object (default
// property: its name; Documents; Quit), the Documents collection (Open) and the
// document object (SaveAs). Registered under "Word.Application".

#include "ClassRegistry.h"
#include "DocumentBackend.h"
#include "EngineDocumentBackend.h"
#include "RunningTable.h"

namespace qm::automation {

// The engine's application name: its default property and what callers compare
// with to recognise a running engine.
inline constexpr char16_t kEngineApplicationName[] = u"Quillmere Document Engine";

// The programmatic identifier callers create the document service by.
inline constexpr char16_t kDocumentServiceClass[] = u"Word.Application";

// Format code of Open that lets the engine detect the file's format.
inline constexpr int kOpenFormatAuto = 0;
// The FileFormat codes of SaveAs are those of the output formats
// (engine/output/Outputs.h). Open takes one argument of the engine's own
// besides the usual ones: "Paper", a paper name ("a4", "letter") the document
// is laid out for; without it, the paper of the locale. And four of the
// converter's: "Original" (the message file as given, when the opened file is a
// prepared copy), "OriginalName" (what it is embedded as), "Attachments" (list,
// extract, append, embed) and "AttachmentFolder" (where extract saves them).

// A new engine instance, live in the table until told to quit or released.
ObjectPtr CreateEngineApplication(const std::shared_ptr<RunningTable>& table,
                                  const std::shared_ptr<DocumentBackend>& backend);

// Puts the engine into the registry under kDocumentServiceClass: creating makes
// a new instance, the running-object lookup searches the table.
void RegisterEngine(ClassRegistry& registry, std::shared_ptr<RunningTable> table,
                    std::shared_ptr<DocumentBackend> backend = engineDocumentBackend());

} // namespace qm::automation
