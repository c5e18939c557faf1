// The download engine "Download.dll" (libDownload.so): one-shot transfers
// (a URL into memory, a post) and download tasks into files, through the
// online-service client with the user's proxy. Every buffer it hands out
// is malloc'ed, holds a zero byte after its length, and goes back through
// Download_DeleteBuff. A one-shot reply of more than 64 MiB fails.
#pragma once

#include <atomic>
#include <cstdint>

#include "utils/DownloadRecords.h"

extern "C" {
// folder: where the module tasks are kept across runs (its file
// userdata/downloadmoduletasks.txt); null or empty keeps them in memory.
bool InitDownload(const char* folder);
// The working folders of a program that drives module tasks (the shell:
// its program folder, + "skins", + "skins/"); null stands for none. The
// first is the folder of the engine's settings file (below). The module
// tasks of such a program stay in memory: the task file is the server's
// (InitDownload).
void InitDownloadParam(const char* programFolder, const char* second, const char* third);
// The account (user name, password) and proxy settings of every transfer
// after it; the user name is also the one IsEngineer asks about.
void Download_SetUserConfig(const DownloadUserConfig* config);
// Whether the configured user is one of the engineers named by the
// setting "engineers" (user names, comma-separated, compared without
// case) of appearance/downloadengine.ini in InitDownloadParam's program
// folder: false without the folder, the file, the setting or a user.
bool IsEngineer();
// Stops every transfer; the module tasks are written to their file
// (unfinished ones as paused, with their partial files) and leave memory.
void DestroyDownload();
// The record's URL into *content (length in *contentLength); the two
// numbers and option have no effect.
bool UrlDirectDownloadEx(DownloadTaskRecord* record, char** content, int* contentLength, int, int, int option);
// As UrlDirectDownloadEx, and the transfer gives up (false) within 100 ms
// once *abort turns true, so another thread can end it; abort may be null.
bool UrlDirectDownloadAbortable(DownloadTaskRecord* record, char** content, int* contentLength, int option,
                                const std::atomic<bool>* abort);
// As UrlDirectDownloadEx, and *header gets (GBK) the status line, then
// "Content-Type=", "Content-Length=" (the bytes handed out) and
// "filename=" lines, each ending in CR LF; on failure the reply's status
// line or "error: " and the reason.
bool UrlDirectDownload(DownloadTaskRecord* record, char** content, int* contentLength, char** header,
                       int* headerLength);
// Posts bodyLength bytes of body with the extra header lines (CR LF
// between them); *status gets the reply's HTTP status (0 without one).
bool UrlDirectPostDataEx(const char* url, const char* body, int bodyLength, const char* headerLines, char** reply,
                         int* replyLength, int option, int* status);
// A post into memory: the reply's body in *reply (an engine buffer of
// *replyLength bytes, Download_DeleteBuff), the reply's head in *head
// (status line and header lines as they came; the engine's text, valid
// until the thread's next post; null when no head came) and its HTTP
// status in *status (0 without one). Any result place may be null. True
// for a 1xx or 2xx reply read whole.
bool UrlDirectPostData(const char* url, const char* body, int bodyLength, char** reply, int* replyLength,
                       const char** head, int* status);
// As UrlDirectPostData, and the post gives up (false) within 100 ms once
// *abort turns true, so another thread can end it; abort may be null.
bool UrlDirectPostDataAbortable(const char* url, const char* body, int bodyLength, char** reply, int* replyLength,
                                const char** head, int* status, const std::atomic<bool>* abort);
void Download_DeleteBuff(char** buffer);
// The number of a module name (1, 2, ... in the order of first
// registration; the same number again for a name known already); -1 for a
// null or empty name.
int Download_AddModule(const char* name);
// The number Download_AddModule gave the name; -1 for a name it has not
// given one (or an empty one).
int Download_GetModuleId(const char* name);

// Download tasks, each into a file: the URL (http or https), the module and
// the local path (a folder, or a path ending in "/", gets the URL's file
// name). Ids from 1; states and errors in DownloadTasks.h. A task of id
// and module unknown to the engine fails with 101, of another module 102.
bool UrlAddTask(DownloadTaskRecord* record);
bool UrlQueryTaskProgress(DownloadTaskRecord* record);
// A waiting or running task stops, keeping its partial file.
bool UrlPauseTask(DownloadTaskRecord* record);
// A paused or failed task goes on (with a Range request when the server
// takes one).
bool UrlRestartTask(DownloadTaskRecord* record);
// Stops the task and removes its partial file.
bool UrlDelTask(DownloadTaskRecord* record);
// The module's tasks as ASCII XML: <downloadtasks><module module="M"><task
// id="" state="" error="" progress=""/>...</module></downloadtasks>.
bool UrlGetAllTask(const char* module, char** text, int* length);

// Module tasks, each into a file of the block's folder. Ids come from the
// same counter as the tasks above and stay the same across runs; a block
// naming a task of another module (or a server task) is refused (error
// 102), an unknown id fails with 101. States: 0 waiting, 1 downloading,
// 2 paused, 3 cancelled, 4 finished, 5 failed. The callers' flags at
// offsets 40 and 44 (skin and package downloads) stay in their block and
// mean nothing to the engine.
//
// Task id 0 (or an id the engine does not know): a new task, not yet
// started, in the block's folder under the block's file name or the URL's
// last path segment; a name that is empty, ".", "..", or holds "/" or NUL
// fails the task (error 6); a name taken already in the folder gets "(1)",
// "(2)", ... before its extension. The id of a task of the module: that
// task is kept as it is. The block gets the id.
bool Download_AddTask(DownloadTaskBlock* block);
// Starts a new task, resumes a paused or failed one (with a Range request
// when it has a partial file), starts a cancelled one afresh; true for a
// waiting, running or finished one.
bool Download_StartTask(DownloadTaskBlock* block);
// Fills state, error code and text, sizes, URL (and URL in use), folder
// and the saved (or intended) file name.
bool Download_QueryTask(DownloadTaskBlock* block);
// A waiting or running task stops, keeping its partial file.
bool Download_PauseTask(DownloadTaskBlock* block);
// An unfinished task stops and loses its partial file (state 3).
bool Download_CancelTask(DownloadTaskBlock* block);
// The task goes, and its file: the partial one, or the whole one.
bool Download_DeleteTask(DownloadTaskBlock* block);
// The task goes; a finished file stays where it was saved (a partial one
// goes).
bool Download_DeleteTaskExceptFile(DownloadTaskBlock* block);
// How many times a failed transfer is tried again before the task fails.
bool Download_SetErrRetryTimes(DownloadTaskBlock* block, int times);
// Waits until the count tasks of blocks (all of them when waitAll is not
// 0, else one) have ended: finished, failed or cancelled. False when the
// descriptor stopEvent (an HEvent's, -1 for none) is signalled first, when
// timeoutMs (-1: no limit) passes, or when a block names no task.
bool Download_WaitTaskEx(int count, DownloadTaskBlock* blocks, int waitAll, int timeoutMs, int stopEvent);
// The Cookie header of the task's requests from its next transfer on
// (null or empty: none). Kept in memory only: a task read back from the
// task file goes without one.
bool Download_SetTaskCookies(DownloadTaskBlock* block, const char* cookie);
// The module's start-up limit, *on not 0 to switch it on: while it is on,
// the module's tasks that were waiting or running when the engine last
// stopped wait (state 0) and are not started; switching it off starts
// them (with a Range request for what their partial files hold). Tasks
// added or started meanwhile run as usual. False for an unknown module.
bool Download_SetModuleTaskLimitStart(const uint8_t* on, const char* module);
// The most tasks of the module running at once (0 or less: no limit); the
// others wait in order.
bool Download_SetMouduleMaxTasks(const int32_t* moduleId, const int32_t* maxTasks);
// The bytes a second the module's transfers take together (-1: no limit).
bool Download_SetDlRate(const int32_t* moduleId, const int64_t* bytesPerSecond);
// The download assistant's set-up: its module tasks are kept in dataFolder
// + "downloadmoduletasks.txt", rewritten whole at every change of a task
// (the engine's log goes to the program's log; the other folders are not
// used). Null or empty dataFolder keeps them in memory.
void InitDownloadParamKeldoWisp(const char* rootFolder, const char* dataFolder, const char* logFolder);
}

namespace Download {
// The most reply bytes a transfer takes.
const int kMaxReplyBytes = 64 * 1024 * 1024;
}  // namespace Download
