// The notes and bookmarks database. Not built yet: the stand-in opens
// nothing.
#pragma once

#include <string>
#include <vector>

#include "utils/core/StdString.h"

// The fields of a note row that the navigation reads (the full row comes
// with the notes store).
struct NoteDTO {
    StdString strTopicLibId;
    StdString strTopicLibVersion;
    StdString strTopicId;
    StdString strIsShow;  // "false" hides the note
};

// The selection of one topic's notes; empty fields do not filter.
struct NoteQueryDTO {
    StdString strLibId;
    StdString strLibVersion;
    StdString strTopicLibId;
    StdString strTopicId;
    StdString strTopicLibVersion;
};

class DataBaseManage {
public:
    bool Open(const std::string& path);
    bool Close();
    // The notes (with withBookmarks also the bookmarks) of the topics the
    // query names. Not built yet: no notes.
    void GetTopicNotes(std::vector<NoteDTO>& notes, const NoteQueryDTO& query, bool withBookmarks);
};
