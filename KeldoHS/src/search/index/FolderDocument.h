// The document of one file of a virtual folder (a zip archive is one
// document): the file's texts, then the fixed fields that make it look like
// a topic of a library, and a boost by file type. FolderTextTool writes
// these documents and the searches read them like topic documents.
#pragma once

#include <map>
#include <string>

#include "utils/core/StdString.h"

namespace lucene {
namespace document {
class Document;
}
}  // namespace lucene

// Field name to text: "contents" holds the file's extracted text, every other
// entry a document property. Ordinal order of the names.
typedef std::map<StdString, StdString> TextMap;

// The libversion of every virtual-folder document.
StdString VirtualFolderVersion();

// The file name of a UTF-8 path without its folder and without its last
// extension. Only "/" separates folders: "\" is a file-name character here.
StdString GetTitleFromPath(const std::string& filePath);
// The key of a file in its folder's index, held in "topicpath": the UTF-8
// path as UTF-16, "/" kept (with "\" a file-name character, turning one into
// the other would give "/a\b" and "/a/b" one key).
StdString MakeTopicPathKey(const std::string& filePath);
// "." and the extension of the file name in lower case (".docx"); "." for a
// name without one.
StdString GetFormatFromPath(const std::string& filePath);

// The largest boost of the topic types named in the text (pieces between
// ",", trimmed, any letter case); 0 when none is known.
float GetTopicTypeBoost(const StdString& text);
// 10 for a file that is not HTML; for "html" and "htm" the boost of the
// topic types in the "DC.TYPE" and "DC.Audience.Job" properties (1 when
// none is known), times 1.04.
float GetFolderDocumentBoost(const std::string& filePath, const TextMap& texts);

// One stored, tokenized field per entry in map order. An entry named as a
// fixed field is left out and logged: a file's property must not claim
// another topic, library or path key.
void AddTextFields(lucene::document::Document& doc, const TextMap& texts, const std::string& filePath);
// The fixed fields in their order: topicid (the file id), title, libname
// (the folder's display name), format, topicurl (the file id), libid (the
// folder id), libversion ("virtualFolder"), topicpath (the key).
void AddFixedFields(lucene::document::Document& doc, const StdString& fileId, const StdString& displayName,
                    const StdString& folderId, const std::string& filePath);
// True for the names of the fixed fields.
bool IsFixedFolderField(const StdString& name);
