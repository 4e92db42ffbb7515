#pragma once
// The document's properties: docProps/core.xml (title, author, dates) and
// docProps/app.xml (the application).

#include <QByteArray>

namespace qm::engine {

struct DocumentInfo;

QByteArray DocxCoreXml(const DocumentInfo& info);
QByteArray DocxAppXml();

} // namespace qm::engine
