// "BuildSpellCheckerIndex": the spell-checker index of a library (or a
// virtual folder) from its full-text index. Beside the index folder
// (".../index") the job writes the word list "SpellTermList.txt" (UTF-8 with
// a byte-order mark, one term a line ending in CR LF: every term of the
// fields "title", "keyword" and "contents" of two UTF-16 units or more, in
// term order) and the spell index "spellChecker" of those words.
//
// The spell index is built in "spellChecker.new" and swapped in whole, so a
// "spellChecker" that is not empty is always complete, and a rebuild keeps
// the old one usable until the new one replaces it. Every failure (the
// engine's errors included) is logged and leaves the old state.
#pragma once

#include <string>

// True when the spell index is there afterwards: built now, or already
// there and no rebuild asked (rebuild is the exact text "true"; the index is
// then not opened). False when the path has no folder before its last "/"
// (a trailing "/" is ignored), the index cannot be read, or the build fails.
bool BuildSpellIndex(const std::string& indexPath, const std::string& rebuild);

// Writes the term list of the index at indexPath to termListPath, replacing
// the file whole. False when the file cannot be written or the index yields
// no reader; the engine's errors reach the caller.
bool WriteSpellTermList(const std::string& indexPath, const std::string& termListPath);
