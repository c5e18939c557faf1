// The terms of one text for the Chinese analyzer: CLucene's standard chain
// (tokenizer, standard, lower-case and English stop filters) over the text,
// with every Han run inside a standard token cut by forward maximum
// matching over the dictionary. A text without Han characters gives the
// standard terms unchanged.
#pragma once

#include <CLucene.h>

#include <memory>
#include <string>
#include <vector>

class PaodingDictionary;
namespace lucene {
namespace analysis {
namespace standard {
class StandardTokenizer;
}
}  // namespace analysis
}  // namespace lucene

class PaodingTokenStream : public lucene::analysis::TokenStream {
public:
    PaodingTokenStream(std::shared_ptr<const PaodingDictionary> dictionary,
                       std::shared_ptr<lucene::analysis::CLTCSetList> stopWords);
    ~PaodingTokenStream() override;
    PaodingTokenStream(const PaodingTokenStream&) = delete;
    PaodingTokenStream& operator=(const PaodingTokenStream&) = delete;

    // Reads the reader's whole text (the reader is not kept) and starts at
    // its first term.
    void SetInput(lucene::util::Reader* reader);

    // Fills the caller's token.
    lucene::analysis::Token* next(lucene::analysis::Token* token) override;
    // Starts again at the first term of the same text.
    void reset() override;
    // Lets the text go; the stream gives no more terms until SetInput.
    void close() override;

private:
    struct Piece {
        size_t textStart;  // in m_pieceText
        size_t textLength;
        int32_t start;  // offsets into the text
        int32_t end;
        const TCHAR* type;
    };
    struct HanChar {
        size_t runStart;  // in m_run
        int32_t start;
        int32_t end;
    };

    void Restart();
    bool Split(lucene::analysis::Token& token);
    size_t FindPlaceholder(size_t from, size_t end) const;
    void CutHanRun(const std::vector<size_t>& positions);
    void AddHanPiece(size_t first, size_t last);
    void AddBigrams(size_t first, size_t last);
    void AddPiece(const TCHAR* text, size_t length, int32_t start, int32_t end, const TCHAR* type);
    lucene::analysis::Token* Fill(lucene::analysis::Token* token, const Piece& piece, int32_t increment) const;

    std::shared_ptr<const PaodingDictionary> m_dictionary;
    std::shared_ptr<lucene::analysis::CLTCSetList> m_stopWords;  // the chain's stop filter reads it
    std::wstring m_text;                                         // the text as read, one wchar_t per UTF-16 unit
    std::wstring m_fed;  // the same with every Han unit a placeholder; empty without Han
    lucene::util::StringReader m_reader;
    lucene::analysis::standard::StandardTokenizer* m_tokenizer;  // owned by m_chain
    lucene::analysis::TokenStream* m_chain;
    std::wstring m_pieceText;
    std::vector<Piece> m_pieces;  // the cut of the last standard token
    size_t m_nextPiece = 0;
    std::wstring m_run;  // the Han run being cut and its characters
    std::vector<HanChar> m_chars;
    std::vector<size_t> m_positions;
};
