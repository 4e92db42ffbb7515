#pragma once
// The paper of the documents written from now on (quillmere-convert --page):
// the locale's (Letter where its country uses it, A4 elsewhere), or one chosen.

namespace qm::engine {

enum class PaperChoice { FromLocale, A4, Letter };
void SetPaperChoice(PaperChoice choice);
PaperChoice CurrentPaperChoice();

} // namespace qm::engine
