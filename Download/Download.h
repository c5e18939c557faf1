// The download engine "Download.dll" (libDownload.so), its one-shot half:
// a URL into memory and a post, through the online-service client with the
// user's proxy. Every buffer it hands out is malloc'ed, holds a zero byte
// after its length, and goes back through Download_DeleteBuff. A reply of
// more than 64 MiB fails.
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
}

namespace Download {
// The most reply bytes a transfer takes.
const int kMaxReplyBytes = 64 * 1024 * 1024;
}  // namespace Download
