/*
 * Hands out heap blocks as plain numbers and takes each back once. A set of the outstanding
 * numbers, guarded by one lock, decides whether a number may be turned back into a pointer.
 */
#include "KeldoWisp/src/utils/HeapBlocks.h"

#include <mutex>
#include <set>

namespace {

struct TaskIdBlock {
    int64_t taskId = 0;
    uintptr_t container = 0;
};

std::mutex g_blockLock;
std::set<uint64_t>& Blocks() {
    // Allocated and not deleted, so no destructor takes the set away from threads still running at
    // exit.
    static std::set<uint64_t>* blocks = new std::set<uint64_t>;
    return *blocks;
}

}  // namespace

uint64_t wisp::MakeTaskIdBlock(int64_t taskId, uintptr_t container) {
    auto* block = new TaskIdBlock{taskId, container};
    const uint64_t number = reinterpret_cast<uintptr_t>(block);
    std::lock_guard<std::mutex> g(g_blockLock);
    Blocks().insert(number);
    return number;
}

bool wisp::TakeTaskIdBlock(uint64_t number, int64_t* taskId, uintptr_t* container) {
    {
        std::lock_guard<std::mutex> g(g_blockLock);
        // Erasing is the claim: of two threads bringing the same number, one gets the block and
        // the other false.
        if (!number || Blocks().erase(number) == 0) return false;
    }
    auto* block = reinterpret_cast<TaskIdBlock*>(static_cast<uintptr_t>(number));
    if (taskId) *taskId = block->taskId;
    if (container) *container = block->container;
    delete block;
    return true;
}

size_t wisp::PendingTaskIdBlocks() {
    std::lock_guard<std::mutex> g(g_blockLock);
    return Blocks().size();
}
