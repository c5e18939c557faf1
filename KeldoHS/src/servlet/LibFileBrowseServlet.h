// Every request under "/pages/": HTML topics and the first request of a
// document go on to the topic servlet in place, other package entries are
// streamed from the package, files of converted Office documents come from
// the conversion folder, paths of virtual folders go to their handler.
// Also sends files of the local disk (with keyword highlighting) for the
// conversion and the virtual folders.
//
// Nothing is sent under the module's lock: it guards only the one-time
// preparation, the Office version and the conversion steps, so a client
// that does not read holds up no other request.
#pragma once

#include <functional>
#include <string>

#include "httpd/HttpServlet.h"
#include "libraries/dto/LibraryDTO.h"

class ZipFile;

class LibFileBrowseServlet : public HttpServlet {
public:
    void DoGet(HttpServletRequest& request, HttpServletResponse& response) override;
    void DoPost(HttpServletRequest& request, HttpServletResponse& response) override;

    void ServeTopicPage(HttpServletRequest& request, HttpServletResponse& response, const StdString& libraryPart,
                        const StdString& filePath, const StdString& rest);
    void ServeDocumentFrame(HttpServletRequest& request, HttpServletResponse& response);
    void ServePackageFile(HttpServletRequest& request, HttpServletResponse& response, const StdString& libraryPart,
                          const StdString& filePath);
    void SendPackageEntry(HttpServletRequest& request, HttpServletResponse& response, ZipFile& zip,
                          const std::string& entry, const LibraryDTOPtr& lib);
    void SendPackageDocument(HttpServletRequest& request, HttpServletResponse& response, ZipFile& zip,
                             const std::string& entry, const LibraryDTOPtr& lib, int index);
    // The entry in pieces as it unpacks, behind head(length, utf8): a first
    // pass counts the bytes it gives (and, for text, whether they are UTF-8
    // as IsUtf8Text counts it), the second sends them. An entry that cannot
    // be read whole is answered 500 and logged; one that changes between
    // the passes, or a client gone, ends the answer where it stands.
    void StreamPackageEntry(HttpServletRequest& request, HttpServletResponse& response, ZipFile& zip,
                            const std::string& entry, int index, bool text,
                            const std::function<StdString(int64_t, bool)>& head);
    static bool IsConvertedResource(const StdString& filePath);
    // The file of a converted document that the path names, inside the
    // library conversion folder (links resolved); false when there is none.
    static bool FindConvertedResource(const StdString& filePath, std::string& localPath);
    bool SendConvertedResource(const StdString& filePath, HttpServletRequest& request, HttpServletResponse& response);
    void SendLocalFile(const std::string& localPath, HttpServletRequest& request, HttpServletResponse& response,
                       const StdString& mimeType);
    static StdString GetKeywordFromReferer(HttpServletRequest& request);
    static void RecordDocumentView(const StdString& nonHtml, const StdString& ext);

    // The Office conversion of a package document: true when it answered
    // the request itself (a query); else htmlPath names the HTML view and
    // running tells whether a conversion still runs.
    bool ConvertLibraryDocument(HttpServletRequest& request, HttpServletResponse& response, ZipFile& zip,
                                const std::string& entry, const LibraryDTOPtr& lib, std::string& htmlPath,
                                bool& running);
    // The view of an Office document of a virtual folder (converted when
    // missing or older than the document), the wait page while it is made,
    // or the document opened on the desktop.
    void ShowVirtualFolderDocument(HttpServletRequest& request, HttpServletResponse& response,
                                   const std::string& documentPath, const StdString& entryId);
    // The image slider page of a presentation's slide folder, written to
    // the view path; false when the file could not be written.
    static bool WriteSliderPage(const std::string& imageFolder, const std::string& viewPath);
    // The page that waits for a conversion, each line followed by lineEnd.
    static StdString GetWaitPage(HttpServletRequest& request, const StdString& lineEnd);
    // The message box page with the text.
    static void WriteMessageBox(HttpServletResponse& response, const StdString& message);
    // The base name of a library document in the conversion folder: one
    // path component whatever the library's id and version hold.
    static std::string GetLibraryBaseName(const StdString& libId, const StdString& libVersion,
                                          const std::string& entry);

    void ServeVirtualFolderFile(HttpServletRequest& request, HttpServletResponse& response, const StdString& path,
                                int libraryStart, int folderPos, const StdString& libraryPart, const StdString& rest,
                                const StdString& filePath);
    void DealWithHtmlResouces(const StdString& folderId, const StdString& entryComponent, const StdString& filePath,
                              HttpServletRequest& request, HttpServletResponse& response);
    static std::string GetVirtualResourceBase(const StdString& folderId, const StdString& entryComponent);
    static void OpenDocumentLocation(const std::string& documentPath);

    // The first head of the raw answers, with the guards of the type.
    static StdString BuildRawHead(int64_t length, const StdString& mimeType, const StdString& charset);
    // The head of documents and other entries sent with a disposition.
    static StdString BuildDispositionHead(const StdString& disposition, const StdString& fileName, int64_t length,
                                          const StdString& mimeType, const StdString& charset);
    // The version of the spreadsheet application, probed once.
    static double GetOfficeVersion();
    // Back to the state of a fresh process (tests).
    static void ResetForTest();
};
