// Boost binary archives of the library model's files. A save serialises
// into memory and replaces the file atomically, so a crash during a save
// leaves the previous archive intact. Archive and allocation errors are
// thrown to the caller, which catches, logs and reports them.
// The archive templates are instantiated in BinArchive.cpp alone: they are
// the costliest code of the model to compile.
#pragma once

#include <string>

class LibraryDTO;
class LibraryHelpDTO;
class LibraryDataDTO;
struct LibDaoJobLists;

// Writes obj as one object named "*instance"; false when the file cannot be
// replaced.
bool WriteBinArchive(const std::string& path, const LibraryDTO& obj);
bool WriteBinArchive(const std::string& path, const LibraryHelpDTO& obj);
bool WriteBinArchive(const std::string& path, const LibraryDataDTO& obj);
bool WriteBinArchive(const std::string& path, const LibDaoJobLists& obj);

// Reads obj back; false when the file cannot be opened.
bool ReadBinArchive(const std::string& path, LibraryDTO& obj);
bool ReadBinArchive(const std::string& path, LibraryHelpDTO& obj);
bool ReadBinArchive(const std::string& path, LibraryDataDTO& obj);
bool ReadBinArchive(const std::string& path, LibDaoJobLists& obj);
