// The heap blocks KeldoWisp passes in a window message of its own (the task
// id of a restart, 2034; the item of a removal, 2340): the receiver frees
// them. A message's number is a number any program of the user may post,
// so a block is honoured only when this process made it and has not taken
// it back yet; any other number is refused and never dereferenced.
#pragma once

#include <cstdint>
#include <string>

namespace wisp {

// A new block holding the task id (and the list container, for a removal):
// its number for the message.
uint64_t MakeTaskIdBlock(int64_t taskId, uintptr_t container = 0);
// The block of that number, freed: true with its id and container when
// this process made it and it was not taken before.
bool TakeTaskIdBlock(uint64_t number, int64_t* taskId, uintptr_t* container = nullptr);
// How many blocks wait to be taken (for tests).
size_t PendingTaskIdBlocks();

}  // namespace wisp
