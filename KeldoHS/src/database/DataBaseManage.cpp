#include "database/DataBaseManage.h"

#include "utils/core/Log.h"

bool DataBaseManage::Open(const std::string& path) {
    LOG_INFO("notes database not available: [%s] not opened", path.c_str());
    return false;
}
bool DataBaseManage::Close() {
    return true;
}

void DataBaseManage::GetTopicNotes(std::vector<NoteDTO>& notes, const NoteQueryDTO&, bool) {
    notes.clear();
}
