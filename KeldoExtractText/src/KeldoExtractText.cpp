// Turns one document into its text (appended to the text result) and its
// properties (replacing the attribute result); FolderTextTool starts it
// once per document and reads the exit code and the two files.
#include "KeldoExtractText/src/KeldoExtractText.h"

#include "KeldoExtractText/src/ApiIFilter.h"
#include "KeldoExtractText/src/CallerCode.h"
#include "KeldoExtractText/src/Extractors.h"
#include "KeldoExtractText/src/GlobalFun.h"
#include "utils/core/Log.h"

namespace {

const char* const kRunLogUnit = "src/KeldoExtractText";

// The run's private folder, removed on every way out of Run.
class RunFolder {
public:
    RunFolder() : m_path(extract_text::MakeRunFolder()) {}
    ~RunFolder() { extract_text::RemoveRunFolder(m_path); }
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

}  // namespace

namespace extract_text {

int Run(const std::vector<std::string>& args) {
    if (args.size() < 5) return kTooFewArguments;
    SetLogPath(args[3]);
    std::string source = args[0];
    if (!IsRegularFile(source)) {
        ETLOG_UNIT(kRunLogUnit, Log::kError, "source file [%s] is not exist", source.c_str());
        return kNoSource;
    }
    const std::string& textResult = args[1];
    const std::string& attributeResult = args[2];
    if (args[4] != keldo::kExtractCallerCode) {
        ETLOG_UNIT(kRunLogUnit, Log::kError, "AssertCode error, file=%s", source.c_str());
        return kWrongCode;
    }
    RunFolder runFolder;
    if (runFolder.Path().empty()) return kNotExtracted;
    const std::string original = source;
    if (!PreProcessFile(source, runFolder.Path())) {
        ETLOG_UNIT(kRunLogUnit, Log::kError, "PreProcessFile failed, file=%s", original.c_str());
        return kPreProcessFailed;
    }
    AttributeMap attributes;
    std::u16string text;
    ApiIFilter filter(runFolder.Path());
    bool ok = filter.IsSupported(source) && filter.Extract(source, text, attributes);
    // A PDF the extractor got nothing from goes through pdftotext on its own;
    // what the extractor found is dropped for that text.
    bool fallBackDone = false;
    if (GetLowerExtension(source) == ".pdf" && (text.empty() || !ok)) {
        const std::string pdfText = runFolder.Path() + "xpdf.txt";
        if (!ExtractTextByXpdf(source, pdfText, runFolder.Path())) {
            ETLOG_UNIT(kRunLogUnit, Log::kError, "extract txt from file=[%s] by xpdf fail", source.c_str());
        } else {
            fallBackDone = true;
            attributes.clear();
            text.clear();
            ok = filter.Extract(pdfText, text, attributes);
        }
    }
    if (!ok) return fallBackDone ? kExtracted : kNotExtracted;
    // Exit 0 only with both result files written.
    if (!WriteTextToFile(text, textResult) || !WriteAttriToFile(attributeResult, attributes)) return kNotExtracted;
    return kExtracted;
}

}  // namespace extract_text
