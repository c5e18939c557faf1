// Escapers for text written into the pages. The first group are fixed,
// ordered lists of replace-all steps whose order effects the pages rely on
// (later steps see the output of earlier ones); keep them exactly as they
// are. The context escapers at the end are for values placed inside an
// attribute or a script string.
#pragma once

#include <string>

#include "utils/core/StdString.h"

// & < >
StdString HtmlEscapeLtGtAmp(const StdString& text);
// & < >, spaces to &nbsp;, " and the (R), (C), TM signs.
StdString HtmlEscapeBasic(const StdString& text);
// Wide spaces to spaces, HtmlEscapeBasic, then line breaks and tabs.
StdString HtmlEscapeMultiline(const StdString& text);
// HtmlEscapeMultiline with each line break one blank: a text on one line.
StdString HtmlEscapeOneLine(const StdString& text);
// As HtmlEscapeBasic but only the two units \" become &quot;; wide spaces
// to entities; then line breaks and tabs.
StdString HtmlEscapeFull(const StdString& text);
// Back from what the page editor sends (&quot; becomes \").
StdString HtmlUnescapeText(const StdString& text);
// U+00A0, U+2002 and U+2003 to a space.
StdString NormalizeSpaces(const StdString& text);
// NormalizeSpaces, then a lone &nbsp; becomes a space while pairs stay.
StdString CollapseSingleNbsp(const StdString& text);
// In place: every "&" that does not begin an entity reference to "&amp;".
void EscapeBareAmpersands(StdString& text);
// In place: trimmed, entities kept, the rest escaped.
void HtmlEscapeKeepEntities(StdString& text);
// In place: trimmed, & < > " ' escaped.
void HtmlEscapeTrimmed(StdString& text);

// For a value inside a quoted HTML attribute (either quote): & < > " '
// and the line breaks and tab as character references.
StdString EscapeHtmlAttribute(const StdString& text);
// For a value inside a quoted script string (either quote), also safe
// inside an HTML <script> element: \ ' " and every control, < > &,
// U+2028 and U+2029 as \uXXXX or their short escapes.
StdString EscapeScriptString(const StdString& text);

// For the text of a JSON string (between its double quotes): backslash,
// double quote, line feed, carriage return and tab as short escapes; the
// other controls, the apostrophe, < > &, U+2028 and U+2029 as \uXXXX, so
// the JSON text may also stand inside a single-quoted script string or an
// HTML <script> element unchanged. The JSON replies share it.
StdString EscapeJsonString(const StdString& text);

// HtmlEscapeLtGtAmp, EscapeHtmlAttribute and EscapeScriptString appended
// to out: for writers of long pages, without a text per value.
void AppendHtmlLtGtAmp(std::u16string& out, const std::u16string& text);
void AppendHtmlAttribute(std::u16string& out, const std::u16string& text);
void AppendScriptString(std::u16string& out, const std::u16string& text);
void AppendJsonString(std::u16string& out, const std::u16string& text);
// var name = 'value'; and a line break, the value script-escaped between
// the quote marks given (' or ").
void AppendScriptVar(std::u16string& out, const char16_t* name, const std::u16string& value, char16_t quote);
