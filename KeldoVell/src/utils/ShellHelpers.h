// Small helpers of the shell for paths, files, text and XML. Narrow paths
// are system text (UTF-8, "/" separators); the other narrow texts are
// compared byte for byte. Every function is re-entrant; MakeUniqueName
// shares one counter among all threads.
#pragma once

#include <cstdint>
#include <string>

#include "utils/core/StdString.h"

class TiXmlElement;
class TiXmlNode;

// --- paths and files ---
// The path as the system resolves it (links, "." and "..", doubled
// separators) when it names an existing file or folder; the path unchanged
// otherwise.
std::string GetLongPath(const std::string& path);
// Whether two paths name the same place: each resolved when it exists
// (GetLongPath), normalised as a folder path (one trailing "/") when it
// names a folder, else with "\" read as "/" and doubled separators
// collapsed; then compared without regard to letter case.
bool PathsEqual(const std::string& a, const std::string& b);
// The file's text up to its first zero byte; false for a file that is
// empty or cannot be read.
bool ReadFileText(const std::string& path, std::string& out);
// A name unique in the process and over time: the low 32 bits of the
// seconds since 1970, "l", a counter of the process from 1000, "l".
std::string MakeUniqueName();
// The milliseconds since 1970 UTC now (stamps and names of the shell).
int64_t MsSince1970();

// --- text ---
bool StrEquals(const std::string& a, const std::string& b);
bool StrContains(const std::string& text, const std::string& part);
// Hexadecimal digits (any case) read in order, any other character counting
// as 0; no sign or "0x", wrapping at 32 bits.
int32_t HexToInt(const std::string& text);
// The local time now as "YYYY-MM-DD HH:MM".
StdString GetNowText();
// Typographic quotes become plain ones, the multiplication sign "*".
void NormalizeQuotes(StdString& text);
// Only the digits and "-" of the text, in order ("12px" gives "12").
std::string KeepDigitsAndMinus(const std::string& text);
// Whether a character of chars occurs in text (narrow system texts, read
// as characters); false when either is empty.
bool ContainsAnyChar(const std::string& text, const std::string& chars);
// Whether the text holds a control character (below 0x20, or 0x7F): such a
// text is no name, version or address the shell passes on.
bool HasControlCharacter(const std::string& text);
bool HasControlCharacter(const StdString& text);

// Whether the text is an http or https address (any letter case) with
// something after the scheme: the only addresses the shell's links open.
bool IsWebAddress(const StdString& url);
bool IsWebAddress(const std::string& url);
// The same for https alone: the only addresses the shell fetches what it
// installs or a session from.
bool IsHttpsAddress(const std::string& url);

// --- XML ---
// The element's "downloadid" attribute; empty for a missing one or element.
StdString XmlGetDownloadId(const TiXmlElement* element);
// The first element below node, depth first in document order (an element
// before its children), whose attribute name equals value as the document
// holds it (a missing attribute reads as empty); null when none does.
TiXmlElement* FindElementByAttribute(TiXmlNode* node, const std::string& name, const std::string& value);
