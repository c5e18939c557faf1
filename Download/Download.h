// The download engine "Download.dll" (libDownload.so): one-shot transfers
// (a URL into memory, a post) and download tasks into files, through the
// online-service client with the user's proxy. Every buffer it hands out
// is malloc'ed, holds a zero byte after its length, and goes back through
// Download_DeleteBuff. A one-shot reply of more than 64 MiB fails.
#pragma once

#include "utils/DownloadRecords.h"

extern "C" {
bool InitDownload(const char* folder);
void Download_SetUserConfig(const DownloadUserConfig* config);
void DestroyDownload();
// The record's URL into *content (length in *contentLength); the two
// numbers and option have no effect.
bool UrlDirectDownloadEx(DownloadTaskRecord* record, char** content, int* contentLength, int, int, int option);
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
void Download_DeleteBuff(char** buffer);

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
}

namespace Download {
// The most reply bytes a transfer takes.
const int kMaxReplyBytes = 64 * 1024 * 1024;
}  // namespace Download
