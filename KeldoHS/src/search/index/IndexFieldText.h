// The two kinds of field the index builders write: a stored text that is
// one term (ids, paths, versions), and a stored text the analyzer cuts into
// terms. Field names and values cross to the engine one UTF-16 unit per
// wchar_t.
#pragma once

#include "utils/core/StdString.h"

namespace lucene {
namespace document {
class Document;
}
}  // namespace lucene

void AddStoredTerm(lucene::document::Document& doc, const StdString& name, const StdString& value);
void AddStoredText(lucene::document::Document& doc, const StdString& name, const StdString& value);
