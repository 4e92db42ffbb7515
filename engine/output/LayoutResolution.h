#pragma once
// The resolution a document lays itself out in when it has no paint device (as
// Qt's own text layout reckons it), so that painting at it needs no scaling.

namespace qm::engine {

int LayoutDpi();

} // namespace qm::engine
