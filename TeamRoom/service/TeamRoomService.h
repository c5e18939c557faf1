// TeamRoomService: the plug-in's start, online refresh and release
// sequences, and the thin operations through which the servlets reach the
// data stores (each takes the store, calls one operation and returns its
// result unchanged).
//
// Threads: InitResource and ReleaseResource run on the server's plug-in
// loader thread or its shutdown / plug-in manager path; the refreshes run
// on the connection thread of the request that asked for them. The stores
// guard their own data; these sequences take their locks one at a time.
#pragma once

#include <memory>
#include <string>

#include "utils/core/StdString.h"

namespace TeamRoomService {

// --- life cycle ---
// Root folder, log, texts and web files; inside KeldoHS also the download
// modules, the start-up clean-up of the data files and the stores' workers.
void InitResource(const StdString& root);
// The download engine the server loaded, and the plug-in's two modules
// ("teamroom_icon", "teamroom_topic").
void InitDownload();
// Groups no user's navigation file names, and their topics, are removed.
void PrepareDataFiles();
// The group catalog file to the shell (copy-data 13000 with its path) when
// a window is known; false when the file cannot be written.
bool SendGroupCatalog();
// Sets the stop flag, stops every worker, saves the files and closes the
// database; keeps the library loaded when a worker does not stop in time.
void ReleaseResource();

// --- online ---
// Action "online": the user from the account library, the stores brought
// up for them, the periodic refresh registered with the server (once per
// run). A user name that cannot be one folder leaves the plug-in offline.
void RefreshOnline();
// Action "online_only": the user and the online flag, then the user's
// navigation file.
void RefreshLoginState();
// Action "RefreshData" (also the server's periodic refresh).
void RefreshAll();
// "oursupport.support_url" + "&keldo_lang=" + the language up to its "_"
// + "&time=0".
std::string GetSupportUrl();
// The path the periodic refresh requests, and how it is registered.
constexpr const char16_t* kRefreshPath = u"/TeamRoomaction.cgi?action=RefreshData";

// --- thin operations of the servlets ---
StdString GetNewsItems(const StdString& dataType, const StdString& timestamp, int clickCount);
// GetNewsItems of "-2" (the list held) as its UTF-8 bytes, shared while the
// list stays; null for a data type without a list ("all", "bbs", "doc").
std::shared_ptr<const std::string> GetNewsListReply(const StdString& dataType);
StdString GetContactsHtml();
StdString GetAppsHtml();
StdString GetAppsHtmlOfAction();
StdString GetDownloadedTopics();
StdString GetLetterBoxText();
StdString GetLetterHtml(const StdString& clickCount, const StdString& memberId);
StdString SendLetter(const StdString& memberId, const StdString& text);
StdString GetCategoryTreeHtml(const StdString& groupId);
// The topics on one page of a group's list.
constexpr int kTopicPageSize = 8;
StdString GetTopicListHtml(const StdString& groupId, const StdString& categoryId, int pageNumber, int pageSize,
                           const StdString& orderBy, const StdString& topicId);
// Under the topic store's lock: false for a topic id not in the store.
bool StartTopicDownload(const StdString& topicId);
bool CancelTopicDownload(const StdString& topicId);
StdString GetMyDownloadsHtml(int pageNumber, const StdString& orderBy);
// "totalupdate" 0 on the group file's first app of that id; false for none.
bool ClearAppUpdateMark(const StdString& appId);
StdString GetGroupAttribute(const StdString& groupId, const std::string& name);
StdString GetBannerHtml(const StdString& groupId);
StdString GetMembersHtml(const StdString& groupId);
StdString GetDynamicHtml(const StdString& groupId);
StdString GetNewsMoreHtml();
StdString QueryAppRefreshState(const StdString& appId);
bool RemoveAppRefreshTask(const StdString& appId);

}  // namespace TeamRoomService
