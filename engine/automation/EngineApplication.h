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
// FileFormat codes of SaveAs: Rich Text Format, and the other formats the
// engine writes (engine/formats/DocumentFormats.h).
inline constexpr int kSaveFormatRtf = 6;
inline constexpr int kSaveFormatText = 2;
inline constexpr int kSaveFormatHtml = 8;
inline constexpr int kSaveFormatPdf = 17;
inline constexpr int kSaveFormatOpenDocumentText = 23;

// A new engine instance, live in the table until told to quit or released.
ObjectPtr CreateEngineApplication(const std::shared_ptr<RunningTable>& table,
                                  const std::shared_ptr<DocumentBackend>& backend);

// Puts the engine into the registry under kDocumentServiceClass: creating makes
// a new instance, the running-object lookup searches the table.
void RegisterEngine(ClassRegistry& registry, std::shared_ptr<RunningTable> table,
                    std::shared_ptr<DocumentBackend> backend = engineDocumentBackend());

} // namespace qm::automation
