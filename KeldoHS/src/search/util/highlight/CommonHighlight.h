// Highlighting of search hits and topic texts. Not built yet: the stand-in
// of the start-up step only logs.
#pragma once

// The highlighter's fragment size and marks for the configured language.
void InitHighlighterTags();
