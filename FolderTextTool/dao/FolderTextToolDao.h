// The operations of FolderTextTool on one file or one index of a virtual
// folder: extraction of a file's text through KeldoExtractText, the file's
// document added to its folder's index, the look-up and deletion of a file's
// document, and the rebuild of a whole index. Paths are UTF-8 and used as
// given; the file's key in its index is MakeTopicPathKey of its path.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "search/index/FolderDocument.h"
#include "utils/core/StdString.h"

class FolderTextToolDao {
public:
    // "ExtraceText": the file's result files in the index folder (an
    // archive: every indexed member's text in the zip temporary folder).
    // False for an archive stopped by the stop flag, an empty index folder
    // text or a refused zip temporary folder.
    static bool ExtractFile(const std::string& filePath, const std::string& indexFolder, const std::string& systemFlag,
                            const std::string& hiddenFlag, const std::string& stopFlag, const std::string& rootFolder,
                            const std::string& zipTempFolder);
    // "AddIndex": the result files read (and deleted) and the file's document
    // added. True only when the document was added.
    static bool AddFileToIndex(const std::string& filePath, const std::string& indexFolder, const StdString& fileId,
                               const StdString& displayName, const StdString& folderId, const std::string& rootFolder,
                               const std::string& zipTempFolder);
    // "QueryIndex": whether the file of field 0 has a document in the index.
    static bool QueryFile(const std::vector<std::string>& fields, const std::string& indexFolder);
    // Whether the newest segments file names the generation segments.gen
    // records (the searches' check).
    static bool CheckSegmentGeneration(const std::string& indexFolder);
};

// The file's key has a document in the index (false on an engine error).
bool IsFileInIndex(const std::string& indexFolder, const StdString& key);
// "DeleteFileFromIndex": marks the file's documents deleted. True when the
// file has none left in the index.
bool DeleteFileFromIndex(const std::string& filePath, const std::string& indexFolder);
// "OptimizeIndex": rebuilds the index beside itself and swaps it in whole.
// True when there was nothing to do or the rebuilt index is in place.
bool OptimizeIndex(const std::string& indexFolder, const std::string& stopFlag, const std::string& rootFolder);
// The free-space rule of the rebuild: need is 1.8 times the index's bytes,
// and 3 MB stay free besides.
bool HasRoomForOptimize(uint64_t indexBytes, uint64_t freeBytes, uint64_t& need);

// The limits of one text of a document: each piece cut to kMaxPieceUnits,
// and a name's text grows only while it stays under kMaxTextUnits.
constexpr size_t kMaxPieceUnits = 102400;
constexpr size_t kMaxTextUnits = 4194304;
void AddTextToMap(TextMap& texts, const StdString& name, const StdString& value);
// The result files of the work folder into the map ("contents" from
// ETText.txt, a property per "name=value" line of ETAttri.txt); both files
// deleted afterwards.
void ReadExtractResults(const std::string& workFolder, TextMap& texts);
// Adds the document of the file. False (logged) when it was not added.
bool AddFieldToIndex(const std::string& rootFolder, const std::string& indexFolder, const StdString& fileId,
                     const StdString& displayName, const StdString& folderId, const std::string& filePath,
                     const TextMap& texts);
// The index folder ready for a writer: the write lock of a killed run
// cleared; an index the engine cannot open kept as "<folder>.broken".
// Returns the create flag: true when the folder holds no index.
bool PrepareIndexFolder(const std::string& indexFolder);

// One run of KeldoExtractText on the source, its result files in the work
// folder. The run is ended with its group after the time-out
// (KELDO_TOOL_TIMEOUT_MS when set, else 10 minutes).
void ExtractTextToMap(const std::string& rootFolder, const std::string& source, const std::string& workFolder,
                      bool removeOldResults);
// The indexed files under the folder, in listing order.
void RecursionAddFiles(const std::string& systemFlag, const std::string& hiddenFlag, const std::string& folder,
                       std::vector<std::string>& paths);
// Whether the zip temporary folder may be emptied and deleted for the file
// and index: an absolute path other than "/", the home and the root folder,
// neither holding nor inside the index folder or the file.
bool IsSafeZipTempFolder(const std::string& zipTempFolder, const std::string& indexFolder, const std::string& filePath,
                         const std::string& rootFolder);
