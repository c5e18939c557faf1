// Documents written with the shared index writer, read back with the
// engine: which fields are stored and how they are indexed, the documents
// of virtual-folder files, and the writer's settings.
#include <gtest/gtest.h>

#include <CLucene.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "search-core/LuceneText.h"
#include "search/index/IndexDocumentWriter.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

using lucene::document::Document;
using lucene::document::Field;
using lucene::index::IndexReader;

namespace {

// One field as read back: name, stored text and flags.
struct ReadField {
    // Copies in UTF-16, so they stay valid after the engine's document and the reader are gone.
    std::u16string name, value;
    bool stored, indexed, tokenized;
};

// The index of a folder, open for reading.
class ReadIndex {
public:
    // The reader sees the index as it was when opened. Later writes need a new ReadIndex, and
    // opening a folder without an index throws.
    explicit ReadIndex(const std::string& folder) : m_reader(IndexReader::open(folder.c_str())) {}
    ~ReadIndex() {
        m_reader->close();
        delete m_reader;
    }
    int32_t Count() const { return m_reader->numDocs(); }
    // Documents are numbered from 0 in the order they were added, and n must be below Count(). The
    // fields belong to the local Document, so name, text and flags are copied out before it is
    // destroyed.
    std::vector<ReadField> Fields(int32_t n) const {
        Document doc;
        EXPECT_TRUE(m_reader->document(n, doc));
        std::vector<ReadField> out;
        for (Field* f : *doc.getFields())
            out.push_back({searchcore::FromLuceneText(f->name()).Str(),
                           searchcore::FromLuceneText(f->stringValue()).Str(), f->isStored(), f->isIndexed(),
                           f->isTokenized()});
        return out;
    }
    // Counts the documents holding exactly this term. The text is not analysed first, so a word of
    // a tokenized field must be given in the form the index keeps, for example "router" and not
    // "Router".
    int DocFreq(const wchar_t* field, const std::u16string& text) const {
        std::wstring wide = searchcore::ToLuceneText(StdString(text));
        lucene::index::Term* term = new lucene::index::Term(field, wide.c_str());
        int n = m_reader->docFreq(term);
        // Terms are reference-counted; this gives back the reference that new created.
        _CLDECDELETE(term);
        return n;
    }
    // The document's boost as the index keeps it (one-term fields have a
    // length norm of 1), in the engine's coarse encoding.
    float Norm(const wchar_t* field, int32_t n) const {
        // The norm is one byte per document, looked up by document number. Its steps are coarse
        // and values are rounded down: near 1 they run 1.0, 1.25, 1.5, so a boost of 1.04 reads
        // back as 1.0, while 10 is kept exactly.
        return lucene::search::Similarity::decodeNorm(m_reader->norms(field)[n]);
    }

private:
    IndexReader* m_reader;
};

// Returns the first field of that name, or null if there is none, so callers assert before they
// dereference. The pointer leads into the given vector and must not outlive it.
const ReadField* Find(const std::vector<ReadField>& fields, const std::u16string& name) {
    for (const ReadField& f : fields)
        if (f.name == name) return &f;
    return nullptr;
}

// Keeps the order of the document and any repeated name, so comparing the result checks the order
// and the number of fields as well as their names.
std::vector<std::u16string> Names(const std::vector<ReadField>& fields) {
    std::vector<std::u16string> names;
    for (const ReadField& f : fields) names.push_back(f.name);
    return names;
}

// A topic with a text for each field that the read-back test expects. Two values are chosen
// because they change on the way: the address gains a "resources/" prefix and the capital of
// "Concept" is lowered.
LibraryTopicDocument FullTopic() {
    LibraryTopicDocument t;
    t.topicId = u"t_guide_install_html";
    t.url = u"guide/Install Me.html";
    t.format = u".html";
    t.size = u"2048";
    t.libId = u"lib1";
    t.libVersion = u"V100R001C00";
    t.libName = u"Small Library";
    t.productType = u"Router";
    t.productVersion = u"V1";
    t.topicPath = u"Small Library>Guide>Installation";
    t.title = u"Installing the Router";
    t.contents = u"Plug the cable into port one.";
    t.summary = u"How to install";
    t.keyword = u"install setup";
    t.originKeyword = u"Setup";
    t.prodFeature = u"Routing";
    t.infoType = u"Concept";
    t.featureType = u"all";
    t.operate = u"install";
    t.prodName = u"ar100";
    return t;
}

// One file of the folder "vf1" ("My Docs") as the document "f42" of a new
// index.
void WriteFolderFile(const std::string& folder, const TextMap& texts, const std::string& filePath) {
    // There is no Close() here: the writer's destructor closes the index when the function
    // returns, and only then do callers open it for reading.
    IndexDocumentWriter writer;
    writer.Open(folder, "", true, IndexDocumentWriter::kFolderMergeFactor);
    writer.AddFolderDocument(texts, u"f42", u"My Docs", u"vf1", filePath);
}

// The names of a folder document's fields after those of its texts.
std::vector<std::u16string> WithFixedNames(std::vector<std::u16string> names) {
    // The order matters, since the result is compared with Names(), which lists fields in document
    // order.
    for (const char16_t* fixed :
         {u"topicid", u"title", u"libname", u"format", u"topicurl", u"libid", u"libversion", u"topicpath"})
        names.push_back(fixed);
    return names;
}

// With create true an index already in the folder is replaced; with false the topic is appended,
// which needs an existing index.
void WriteOne(const std::string& folder, const LibraryTopicDocument& topic, bool create = true) {
    IndexDocumentWriter writer;
    writer.Open(folder, "", create, IndexDocumentWriter::kPackageCopyMergeFactor);
    writer.AddLibraryDocument(topic);
    writer.Close();
}

}  // namespace

TEST(IndexDocumentWriterTest, LibraryFieldsReadBackWithTheirFlags) {
    TempDir dir;
    WriteOne(dir / "index", FullTopic());
    ReadIndex index(dir / "index");
    ASSERT_EQ(index.Count(), 1);
    std::vector<ReadField> fields = index.Fields(0);

    struct Expect {
        std::u16string name, value;
        bool tokenized;
    };
    // The flag tells how the field is indexed: false for the whole text as one term, true for text
    // cut into words.
    const Expect table[] = {
        {u"topicid", u"t_guide_install_html", false},
        {u"topicurl", u"resources/guide/Install Me.html", false},
        {u"format", u".html", false},
        {u"size", u"2048", false},
        {u"libid", u"lib1", false},
        {u"libversion", u"V100R001C00", false},
        {u"libname", u"Small Library", false},
        {u"producttype", u"Router", false},
        {u"productversion", u"V1", false},
        {u"topicpath", u"Small Library>Guide>Installation", false},
        {u"title", u"Installing the Router", true},
        {u"contents", u"Plug the cable into port one.", true},
        {u"summary", u"How to install", true},
        {u"keyword", u"install setup", true},
        {u"originkeyword", u"Setup", true},
        {u"prodfeature", u"Routing", true},
        {u"infotype", u"concept", true},
        {u"featuretype", u"all", true},
        {u"operate", u"install", true},
        {u"prodname", u"ar100", true},
    };
    // Equal counts, together with each name being found below, show that no further field was
    // written.
    ASSERT_EQ(fields.size(), std::size(table));
    for (const Expect& e : table) {
        SCOPED_TRACE(std::string(e.name.begin(), e.name.end()));
        const ReadField* f = Find(fields, e.name);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->value, e.value);
        EXPECT_TRUE(f->stored);
        EXPECT_TRUE(f->indexed);
        EXPECT_EQ(f->tokenized, e.tokenized);
        std::wstring name = searchcore::ToLuceneText(StdString(e.name));
        if (!e.tokenized) {
            // The blanks and capitals are part of the term, as in "Small Library", so the exact
            // text must be found in the one document.
            EXPECT_EQ(index.DocFreq(name.c_str(), e.value), 1);  // the whole text is the term
        }
    }
    // Cut into lower-case words; a one-term field is not.
    EXPECT_EQ(index.DocFreq(L"title", u"router"), 1);
    // The counterpart for a tokenized field: its words are terms, but the full title is not.
    EXPECT_EQ(index.DocFreq(L"title", u"Installing the Router"), 0);
    EXPECT_EQ(index.DocFreq(L"libname", u"small"), 0);
    EXPECT_EQ(index.DocFreq(L"infotype", u"concept"), 1);
}

TEST(IndexDocumentWriterTest, EmptyTextsGiveNoField) {
    TempDir dir;
    LibraryTopicDocument t;
    t.topicId = u"t1";
    t.url = u"a.html";
    t.title = u"A";
    WriteOne(dir / "index", t);
    ReadIndex index(dir / "index");
    // The topic has texts for three members only. The others are left empty and must not appear,
    // not even as fields with an empty value.
    EXPECT_EQ(Names(index.Fields(0)), (std::vector<std::u16string>{u"topicid", u"topicurl", u"title"}));
}

TEST(IndexDocumentWriterTest, WholeFieldsCompoundFilesAndTheCreateFlag) {
    TempDir dir;
    LibraryTopicDocument longPage = FullTopic();
    std::u16string words;
    // With these 12,000 words in front, "zebra" is word 12,001. It can be found only if the writer
    // lifts the engine's limit on terms per field.
    for (int i = 0; i < 12000; ++i) words += u"filler ";
    longPage.contents = words + u"zebra";
    WriteOne(dir / "index", longPage);
    {
        // The inner block closes this reader before the same folder is written again below.
        ReadIndex index(dir / "index");
        EXPECT_EQ(index.DocFreq(L"contents", u"zebra"), 1);  // past the engine's default of 10,000 terms
    }
    bool compound = false;
    for (const auto& e : std::filesystem::directory_iterator(dir / "index"))
        compound = compound || e.path().extension() == ".cfs";
    EXPECT_TRUE(compound);

    LibraryTopicDocument other = FullTopic();
    other.topicId = u"t2";
    // Appending keeps the first document, giving 1 + 1 = 2; the next write, with create set, drops
    // both and leaves only its own.
    WriteOne(dir / "index", other, false);
    EXPECT_EQ(ReadIndex(dir / "index").Count(), 2);
    WriteOne(dir / "index", other, true);
    ReadIndex replaced(dir / "index");
    EXPECT_EQ(replaced.Count(), 1);
    EXPECT_EQ(replaced.DocFreq(L"topicid", u"t2"), 1);
}

TEST(IndexDocumentWriterTest, EngineErrorsReachTheCallerAndLeaveNoWriter) {
    TempDir dir;
    IndexDocumentWriter writer;
    // Adding before Open() is reported as an engine error and not passed over in silence.
    EXPECT_THROW(writer.AddLibraryDocument(FullTopic()), CLuceneError);
    // No index to append to.
    EXPECT_THROW(writer.Open(dir / "missing", "", false, 40), CLuceneError);
    // A failed Open() must leave the object as if it had never been opened.
    EXPECT_FALSE(writer.IsOpen());
    // A writer left open is closed by its owner, so the next one can lock.
    {
        // Not closed on purpose: leaving the block must save the document and release the index's
        // write lock, or the append that follows could not open the index.
        IndexDocumentWriter open;
        open.Open(dir / "index", "", true, 40);
        open.AddLibraryDocument(FullTopic());
    }
    WriteOne(dir / "index", FullTopic(), false);
    // Two documents: the one from the writer that was never closed explicitly and the appended
    // one.
    EXPECT_EQ(ReadIndex(dir / "index").Count(), 2);
}

TEST(IndexDocumentWriterTest, AnalyzerOfTheGivenInstallationFolder) {
    TempDir root, dir;
    std::filesystem::create_directories(root / "paoding/dic");
    // The stream is a temporary, so the dictionary is flushed and closed at the end of this
    // statement, before a writer looks for it.
    std::ofstream(root / "paoding/dic/dict.txt") << "路由器 100 n\n配置 100 v\n";
    LibraryTopicDocument t = FullTopic();
    t.title = u"路由器配置";
    {
        IndexDocumentWriter writer;
        // The second argument names the folder with the dictionary. The other tests pass an empty
        // text there, as WriteOne() does for the "plain" index below.
        writer.Open(dir / "cut", root.Slash(), true, 40);
        writer.AddLibraryDocument(t);
    }
    WriteOne(dir / "plain", t);
    EXPECT_EQ(ReadIndex(dir / "cut").DocFreq(L"title", u"路由器"), 1);
    EXPECT_EQ(ReadIndex(dir / "cut").DocFreq(L"title", u"配置"), 1);
    // The same title without the dictionary does not give this word as a term, so the two matches
    // above come from the dictionary in the given folder.
    EXPECT_EQ(ReadIndex(dir / "plain").DocFreq(L"title", u"路由器"), 0);
}

TEST(IndexDocumentWriterTest, PlainFileOfAVirtualFolder) {
    TempDir dir;
    WriteFolderFile(dir / "index", {{u"contents", u"quarterly plan"}, {u"DC.TYPE", u"task"}}, "/docs/Plan.2013.DOCX");
    ReadIndex index(dir / "index");
    std::vector<ReadField> fields = index.Fields(0);
    // The texts in ordinal order of their names, then the fixed fields.
    EXPECT_EQ(Names(fields), WithFixedNames({u"DC.TYPE", u"contents"}));
    // Only the last extension is taken off the title, and it is lowered for the format, while the
    // path keeps its case. The file's id serves as both topicid and topicurl.
    const std::pair<std::u16string, std::u16string> values[] = {
        {u"topicid", u"f42"},
        {u"title", u"Plan.2013"},
        {u"libname", u"My Docs"},
        {u"format", u".docx"},
        {u"topicurl", u"f42"},
        {u"libid", u"vf1"},
        {u"libversion", u"virtualFolder"},
        {u"topicpath", u"/docs/Plan.2013.DOCX"},
    };
    for (const auto& [name, value] : values) {
        const ReadField* f = Find(fields, name);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->value, value);
        // Of the fixed fields the title alone is cut into words; the others must match as a whole.
        EXPECT_EQ(f->tokenized, name == u"title");
    }
    EXPECT_TRUE(Find(fields, u"contents")->tokenized);
    EXPECT_EQ(index.DocFreq(L"topicpath", u"/docs/Plan.2013.DOCX"), 1);
    EXPECT_EQ(index.DocFreq(L"contents", u"quarterly"), 1);
    EXPECT_FLOAT_EQ(index.Norm(L"topicid", 0), 10.0f);  // not HTML: the topic type does not count
}

TEST(IndexDocumentWriterTest, BoostsByFileTypeAndTopicType) {
    struct Case {
        const char* path;
        TextMap texts;
        float boost;
    };
    // Files that are not HTML get 10 whatever their topic type. HTML files, with the extension in
    // either case, get 1.04, multiplied by the topic type's boost if there is one: 2.1 * 1.04 =
    // 2.184.
    const Case cases[] = {
        {"/docs/Plan.2013.DOCX", {}, 10.0f},
        {"/docs/report.pdf", {{u"DC.TYPE", u"task"}}, 10.0f},
        {"/docs/noext", {}, 10.0f},
        {"/docs/page.html", {}, 1.04f},
        {"/docs/page.htm", {{u"DC.TYPE", u"unknown"}}, 1.04f},
        {"/docs/page.HTML", {{u"DC.TYPE", u"concept"}}, 1.04f},
        {"/docs/page.html", {{u"DC.TYPE", u"Task"}, {u"DC.Audience.Job", u"Maintenance, opi"}}, 2.1f * 1.04f},
        {"/docs/page.html", {{u"DC.Audience.Job", u" CLIREF ,alarm"}}, 1.9f * 1.04f},
        // The extension of the file name, not of a folder.
        {"/site.html/readme", {}, 10.0f},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(GetFolderDocumentBoost(c.path, c.texts), c.boost) << c.path;
    EXPECT_FLOAT_EQ(GetTopicTypeBoost(u"faq,cliref,,nothing"), 2.1f);
    // Zero stands for "no boost known" and is not multiplied in: a page without a topic type still
    // gets 1.04 above.
    EXPECT_FLOAT_EQ(GetTopicTypeBoost(u""), 0.0f);

    TempDir dir;
    {
        // The block ends the writer's life, and so closes the index, before the norms are read.
        IndexDocumentWriter writer;
        writer.Open(dir / "index", "", true, IndexDocumentWriter::kFolderMergeFactor);
        writer.AddFolderDocument({}, u"a", u"D", u"vf", "/docs/page.html");
        writer.AddFolderDocument({{u"DC.TYPE", u"task"}}, u"b", u"D", u"vf", "/docs/task.html");
    }
    ReadIndex index(dir / "index");
    EXPECT_FLOAT_EQ(index.Norm(L"topicid", 0), 1.0f);  // 1.04 in the engine's coarse encoding
    EXPECT_FLOAT_EQ(index.Norm(L"topicid", 1), 2.0f);  // 2.184
}

TEST(IndexDocumentWriterTest, PathKeysTitlesAndFormats) {
    // "\" is a file-name character: it neither separates nor is turned into "/".
    EXPECT_NE(MakeTopicPathKey("/a\\b"), MakeTopicPathKey("/a/b"));
    EXPECT_EQ(MakeTopicPathKey("/a\\b"), u"/a\\b");
    EXPECT_EQ(MakeTopicPathKey("/docs/Überblick.pdf"), u"/docs/Überblick.pdf");
    // The last dot of the file name divides title and format. Without a dot there, as in
    // "/x.d/readme", the format is a lone "."; with only a leading dot, as in ".profile", the
    // title is empty. The format is lower case, the title keeps its case.
    const std::tuple<const char*, const char16_t*, const char16_t*> table[] = {
        {"/docs/Plan.2013.DOCX", u"Plan.2013", u".docx"},
        {"/x/a\\b.txt", u"a\\b", u".txt"},
        {"/x.d/readme", u"readme", u"."},
        {"/x/.profile", u"", u".profile"},
        {"/docs/Überblick.PDF", u"Überblick", u".pdf"},
    };
    for (const auto& [path, title, format] : table) {
        EXPECT_EQ(GetTitleFromPath(path), title) << path;
        EXPECT_EQ(GetFormatFromPath(path), format) << path;
    }
}

TEST(IndexDocumentWriterTest, PropertyNamedAsAFixedFieldIsLeftOut) {
    // Set up before anything is written, so that it catches the warnings checked at the end.
    LogCapture log;
    TempDir dir;
    // Three of these names clash with fixed fields. "Title" differs from "title" in case only and
    // so counts as a property of its own.
    TextMap texts = {{u"contents", u"text"},
                     {u"title", u"Claimed Title"},
                     {u"topicpath", u"/other/file"},
                     {u"libid", u"lib-of-someone-else"},
                     {u"Title", u"kept: names are exact"}};
    WriteFolderFile(dir / "index", texts, "/docs/mine.txt");
    ReadIndex index(dir / "index");
    std::vector<ReadField> fields = index.Fields(0);
    EXPECT_EQ(Names(fields), WithFixedNames({u"Title", u"contents"}));
    // The fixed value, made from the file name, wins over the claimed one. The single "title" in
    // the list of names above shows that the claimed one was not added beside it.
    EXPECT_EQ(Find(fields, u"title")->value, u"mine");
    // The refused texts must not be searchable either, so that a file cannot be found under
    // another file's path.
    EXPECT_EQ(index.DocFreq(L"topicpath", u"/other/file"), 0);
    EXPECT_EQ(index.DocFreq(L"title", u"claimed"), 0);
    // Each refused property is reported with the file's path and the property's name.
    for (const char* name : {"title", "topicpath", "libid"})
        EXPECT_TRUE(log.Contains(std::string("file[/docs/mine.txt] property[") + name + "] names a fixed field"))
            << name;
}
