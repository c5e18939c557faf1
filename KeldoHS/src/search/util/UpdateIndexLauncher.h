// Runs the index worker's "UpdateIndex": KeldoIndexProcessor carries an old
// package index (old folder + "index") into a library's search index (search
// folder + "index"), re-analysed as searches analyse. Both folders end with
// "/" (the server passes library folders followed by "resources/").
#pragma once

#include <string>

// Progress of index work: units to add, with the caller's context.
typedef void (*ProgressCallback)(void* context, int units);

// Starts the worker at idle priority and waits for it, reporting up to 11
// units while it runs and at least 10 in all when it ends quickly. Result 0
// done; 2 the worker's refusal for lack of disk space; 1 any other failure:
// no start, another exit code, or a stop request, which ends the worker,
// deletes the half-built index with its "indexlock" marker and keeps the
// old folder, so the update can run again.
int UpdateIndexLauncher(const std::string& oldIndexPath, const std::string& searchIndexPath, ProgressCallback callback,
                        void* context);

// Tests: the wait of one poll (500 ms).
void SetUpdateIndexPollIntervalForTest(int milliseconds);
