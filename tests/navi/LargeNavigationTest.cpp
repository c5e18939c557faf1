// A navigation of some 60 MB (524,881 topics, made once per run by
// large_navigation_fixture.py) through the real KeldoHS: its levels, chains
// and topic numbers are answered, and the server does not keep many times
// the navigation's size once they are.
#include <filesystem>

#include "server/ServerFixture.h"
#include "support/ProcessMemory.h"

namespace {

using namespace server_test;
namespace fs = std::filesystem;

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + part.size())) ++n;
    return n;
}

// A minute per answer: the first one reads the whole navigation, slowly
// on a loaded machine under a sanitizer.
std::string Answer(int port, const std::string& path) {
    return BodyOf(Request(port, "GET " + path + " HTTP/1.1\r\n\r\n", 120000));
}

// The requests of a reader opening the library, a chapter, a section, the
// chain to the last page and its number; each answer checked.
void OpenFolders(int port) {
    const std::string navi = "/navi.cgi?libId=large&libVersion=1.0";
    const std::string first = Answer(port, navi);
    EXPECT_EQ(Count(first, "<topic "), 81u) << first.substr(0, 500);
    EXPECT_NE(first.find("<topic hib=\"42\" id=\"t_c040_index_html\" url=\"c040/index.html\" txt=\"Chapter 40\" "
                         "libId=\"large\" libVersion=\"1.0\" sub=\"1\"/>"),
              std::string::npos)
        << first.substr(0, 500);

    const std::string chapter = Answer(port, navi + "&topicId=t_c040_index_html&hib=42");
    EXPECT_EQ(Count(chapter, "<topic "), 80u) << chapter.substr(0, 500);
    EXPECT_NE(chapter.find("id=\"t_c040_s079_index_html\" url=\"c040/s079/index.html\" txt=\"Section 40.79 &amp; "
                           "more\" isHasNotes=\"false\" libId=\"large\" libVersion=\"1.0\" sub=\"1\"/>"),
              std::string::npos)
        << chapter.substr(0, 500);
    const std::string section = Answer(port, navi + "&topicId=t_c040_s079_index_html&hib=42.80");
    EXPECT_EQ(Count(section, "<topic "), 81u) << section.substr(0, 500);
    EXPECT_NE(section.find("id=\"t_c040_s079_p080_html\""), std::string::npos) << section.substr(0, 500);

    // The first level, the last chapter's sections and the last section's
    // pages.
    const std::string chain = Answer(port, navi + "&topicId=t_c079_s079_p080_html&parent=true&tocLib=large&tocV=1.0");
    EXPECT_EQ(Count(chain, "<topic "), 81u + 80u + 81u) << chain.substr(0, 500);
    EXPECT_NE(chain.find("<topic id=\"t_c079_s079_p080_html\""), std::string::npos) << chain.substr(0, 500);

    const std::string topics = "/getTopicNum.cgi?libId=large&libVersion=1.0";
    const std::string last = Answer(port, topics + "&topicId=t_c079_s079_p080_html");
    EXPECT_EQ(last, "524881");
    EXPECT_EQ(Answer(port, topics + "&hib=81.80.81"), "524881");
    const std::string page = Answer(port, topics + "&topicPageNum=524881");
    EXPECT_NE(page.find("<topic id=\"t_c079_s079_p080_html\" url=\"c079/s079/p080.html\" topicLibId=\"large\" "
                        "topicLibVersion=\"1.0\" hib=\"81.80.81\">"),
              std::string::npos)
        << page;
}

TEST(LargeNavigation, ServedWithoutKeepingManyTimesItsSize) {
    const std::string package = std::string(KELDO_LARGE_NAVI_DIR) + "/large.kpg";
    ASSERT_TRUE(fs::is_regular_file(package)) << "made by the set-up step large_navigation_fixture";
    ServerFixture f;
    fs::create_directories(f.Root() + "libraries");
    fs::copy_file(package, f.Root() + "libraries/large.kpg");
    const int port = f.StartServing();
    ASSERT_GT(port, 0);
    ASSERT_TRUE(f.WaitInitIndex(1, 600000)) << f.Log();
    ASSERT_EQ(fs::file_size(f.Root() + "resources/large/1.0/navi.xml"),
              fs::file_size(std::string(KELDO_LARGE_NAVI_DIR) + "/navi.xml"));
    // The start-up scan installed the package: the figures start after it.
    const size_t before = StatusKilobytes(f.Pid(), "VmRSS");
    ASSERT_GT(before, 0u);
    const bool peakReset = ResetPeak(f.Pid());

    OpenFolders(port);
    const size_t peak = StatusKilobytes(f.Pid(), "VmHWM");
    const size_t after = StatusKilobytes(f.Pid(), "VmRSS");
    // A reader opens folders again and again.
    for (int i = 0; i < 3; ++i) OpenFolders(port);
    const size_t later = StatusKilobytes(f.Pid(), "VmRSS");
    std::printf("[ figures  ] RSS before %zu KB, %s %zu KB, after %zu KB, after more rounds %zu KB\n", before,
                peakReset ? "peak" : "peak of the whole run", peak, after, later);
    if (!kSanitizedBuild) {
        EXPECT_LE(after, 2 * before) << "before " << before << " KB, after " << after << " KB";
        EXPECT_LE(later, 2 * before) << "before " << before << " KB, later " << later << " KB";
    }
    f.Console("exit\n");
    EXPECT_EQ(f.WaitExit(), 0);
}

}  // namespace
