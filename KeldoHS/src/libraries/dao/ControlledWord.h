// The controlled words of the installation: pairs of a word and its
// replacement that the search offers when a query finds nothing. One file,
// resources/controlledword.txt under the root folder (under buki/ in the
// system temporary folder in read-only mode), serves every library; a
// library added with a newer controlled-word version brings its own file
// in place of it.
//
// The version of the file is kept beside it in controlledword.version, so
// that after a restart an older library does not replace a newer file. The
// word file is written first and the version after it: a crash between
// the two leaves the older version, and the same library only brings its
// file again.
//
// File format: UTF-8 lines, each trimmed; empty lines and lines without
// "=" are skipped; the text before the first "=" is the word, the text
// after it the replacement; the first line of a word wins.
#pragma once

#include <map>
#include <string>

#include "utils/Singleton.h"
#include "utils/core/HLock.h"
#include "utils/core/StdString.h"

class ControlledWord {
public:
    using WordMap = std::map<StdString, StdString>;

    // Created on first use; the file path is fixed then and the version
    // read from the version file.
    static ControlledWord* GetInstance();

    StdString GetVersion();
    // The version of the file that the next UnzipControlledWordFile brings.
    void SetVersion(const StdString& version);
    // Unpacks the package's resources/controlledword.txt over the word file
    // (replaced whole) and records the current version beside it. On
    // failure (logged) both files stay as they were; false then.
    bool UnzipControlledWordFile(const std::string& packagePath);
    // Empties the loaded words; the next GetWordMap reads the file again.
    void Clear();
    // A copy of the words, read from the file while none are loaded.
    WordMap GetWordMap();

    const std::string& GetFilePath() const { return m_path; }
    std::string GetVersionFilePath() const;

private:
    friend class Singleton<ControlledWord>;
    ControlledWord();
    ~ControlledWord() = default;

    void LoadWords();

    HLock m_lock;
    std::string m_path;
    StdString m_version;
    WordMap m_words;
};
