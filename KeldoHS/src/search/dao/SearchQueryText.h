// Query text building: what a user typed becomes the query syntax of the
// parser. Decodes what the browser escaped, folds full-width characters and
// case, turns the typed connectors into operators, groups alternatives and
// joined words, rewrites command, event and alarm look-ups into wildcards,
// boosts a library's product type when the text names it and appends the
// type filters a result page chose.
//
// Every step works on what is there and never fails; each runs in time
// linear in the text (brackets, joined words and runs are rewritten in one
// pass), so no typed text can stall a request thread. No lock of their own:
// the tables are filled once, before the first reader uses them.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <vector>

#include "utils/core/StdString.h"

class LibraryDTO;
class SearchSortDTO;
typedef std::shared_ptr<LibraryDTO> LibraryDTOPtr;

// Fills the connector map and the classification field set once per
// process; concurrent first calls wait for the one that fills them.
void InitQueryTextTables();
// " and " to " AND ", " or " to " OR ".
const std::map<StdString, StdString>& GetConnectorMap();
// The big type fields of all search types of the library registry, as they
// were at the first call of InitQueryTextTables.
const std::set<StdString>& GetClassificationFieldSet();

// The query text of a keyword search into the record's query; text becomes
// the normalised input (also kept in the record). splitFilters: the text may
// end with type-filter clauses a page appended, which are kept as they are.
// A library whose product type the text names as a word gets it boosted.
void BuildSearchQueryText(const std::vector<LibraryDTOPtr>& libraries, StdString& text, SearchSortDTO& dto,
                          bool splitFilters);
// The query text of the type count search into text, without case folding
// or connectors, filtered by the entries of bsType ("field|value" joined by
// "$"), whose fields go to the record's chosen type keys.
void BuildSortQueryText(SearchSortDTO& dto, const StdString& bsType, const std::vector<LibraryDTOPtr>& libraries,
                        StdString& text);
// The big types of the language (its first two letters) that the record has
// not chosen yet, each followed by "$", into the record's big type.
void ResolveBigTypes(const StdString& language, SearchSortDTO& dto);

// Whether the first occurrence of word in text stands between spaces (or the
// ends of the text).
bool IsWholeWord(const StdString& text, const StdString& word);
// Only ASCII letters (true for an empty text).
bool IsLettersOnly(const StdString& text);
// A hexadecimal number (with or without "0x") or only decimal digits.
bool IsNumberText(const StdString& text);
// "word rest" with a command word and letters, or an alarm or event word
// and a number, becomes "word *rest*"; true then.
bool RewriteCommandQuery(StdString& text);

// Whether the text is a positive decimal number ("2", "1.5"): the only boost
// texts written after a product type.
bool IsPositiveDecimal(const std::u16string& text);
