// FolderTextTool as the server runs it: the program in a fixture root of its
// own (libraries beside it, a "paoding/" dictionary, the recording double as
// KeldoExtractText), run with the record and the verb, its log read back.
#pragma once

#include <gtest/gtest.h>

#include <CLucene.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/ChildProcess.h"
#include "search-core/LuceneText.h"
#include "support/TempDir.h"
#include "utils/core/StringConvert.h"

class ToolRoot {
public:
    // realExtractor: the real KeldoExtractText in place of the double.
    explicit ToolRoot(bool realExtractor = false) {
        namespace fs = std::filesystem;
        const fs::path bin = KELDO_BIN_DIR;
        fs::copy_file(bin / "FolderTextTool", m_root / "FolderTextTool");
        fs::copy_file(bin / (realExtractor ? "KeldoExtractText" : "test_extract_double"), m_root / "KeldoExtractText");
        fs::permissions(m_root / "KeldoExtractText", fs::perms::owner_all, fs::perm_options::add);
        for (const auto& entry : fs::directory_iterator(bin)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("lib", 0) == 0 && name.find(".so") != std::string::npos)
                fs::create_symlink(entry.path(), m_root / name);
        }
        fs::create_directories(m_root / "double");
        fs::create_directories(m_root / "paoding/dic");
        WriteAll(m_root / "paoding/dic/dict.txt", "plan\nbudget\n");
    }
    std::string Slash() const { return m_root.Slash(); }
    std::string operator/(const std::string& name) const { return m_root / name; }

    // The double's answer for sources of this file name.
    void Answer(const std::string& name, const std::string& text, const std::string& attri) const {
        WriteAll(m_root / ("double/" + name + ".text"), text);
        WriteAll(m_root / ("double/" + name + ".attri"), attri);
    }
    std::string Calls() const { return ReadAll(m_root / "double/calls"); }

    bool Start(const std::string& record, const std::string& verb, plat::ChildProcess& tool) const {
        return tool.Start({m_root / "FolderTextTool", record, verb});
    }
    // The 8-bit exit code; 1000 when the program did not run or end.
    unsigned int Run(const std::string& record, const std::string& verb) const {
        plat::ChildProcess tool;
        if (!Start(record, verb, tool) || tool.Wait(120000) != plat::WaitResult::kSignalled) return 1000;
        unsigned int code = 1000;
        tool.GetExitCode(&code);
        return code;
    }
    std::string Log() const { return ReadAll(m_root / "log/system.log"); }

    // Records in the server's layouts.
    std::string AddRecord(const std::string& file, const std::string& index, const std::string& fileId = "f1",
                          const std::string& zipTemp = "null") const {
        return "false;false;" + fileId + ";false;My Docs;vf7;" + Slash() + ";" + file + ";/vf;" + index + ";" + zipTemp;
    }
    std::string ExtractRecord(const std::string& file, const std::string& index, const std::string& zipTemp = "null",
                              const std::string& stop = "false", const std::string& hidden = "false") const {
        return "false;" + hidden + ";" + stop + ";" + Slash() + ";" + file + ";/vf;" + index + ";" + zipTemp;
    }
    std::string QueryRecord(const std::string& file, const std::string& index) const {
        return file + ";" + index + ";" + Slash();
    }
    std::string DeleteRecord(const std::string& file, const std::string& index) const {
        return file + ";" + file + ";" + index + ";" + Slash();
    }
    std::string OptimizeRecord(const std::string& index, const std::string& stop = "false") const {
        return stop + ";" + Slash() + ";/vf;" + index;
    }
    // Extraction, then addition, as the server runs them for a new file.
    unsigned int Index(const std::string& file, const std::string& index, const std::string& fileId = "f1") const {
        if (Run(ExtractRecord(file, index), "ExtraceText") != 1) return 1000;
        return Run(AddRecord(file, index, fileId), "AddIndex");
    }

private:
    TempDir m_root;
};

// The stored fields of the live documents: name to the texts, in order.
typedef std::multimap<std::string, std::string> StoredFields;
struct StoredDocument {
    StoredFields fields;
    float boost = 0;
};

inline std::vector<StoredDocument> ReadDocuments(const std::string& folder) {
    std::vector<StoredDocument> docs;
    lucene::index::IndexReader* reader = lucene::index::IndexReader::open(folder.c_str());
    for (int32_t i = 0; i < reader->maxDoc(); ++i) {
        if (reader->isDeleted(i)) continue;
        lucene::document::Document doc;
        if (!reader->document(i, doc)) continue;
        StoredDocument d;
        const lucene::document::Document::FieldsType* fields = doc.getFields();
        for (auto it = fields->begin(); it != fields->end(); ++it)
            d.fields.emplace(WStringToUtf8(searchcore::FromLuceneText((*it)->name()).Str()),
                             WStringToUtf8(searchcore::FromLuceneText((*it)->stringValue()).Str()));
        docs.push_back(d);
    }
    reader->close();
    delete reader;
    return docs;
}

inline std::string Field(const StoredDocument& doc, const std::string& name) {
    auto it = doc.fields.find(name);
    return it == doc.fields.end() ? std::string("<none>") : it->second;
}
