// The paths a dropped text/uri-list gives: file URIs of this host only,
// percent-decoded, comments and other schemes left out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gui/DropTarget.h"

namespace {

TEST(DropList, OnlyFileUrisOfThisHostBecomePaths) {
    const struct {
        const char* list;
        std::vector<std::string> paths;
    } rows[] = {
        {"file:///home/a/b.txt\r\n", {"/home/a/b.txt"}},
        {"file://localhost/tmp/x\r\nfile://thishost/tmp/y\r\n", {"/tmp/x", "/tmp/y"}},
        {"file://otherhost/etc/passwd\r\n", {}},
        {"# a comment\r\nhttp://example.org/a\r\nftp://x/y\r\nfile:/tmp/z", {"/tmp/z"}},
        {"file:///tmp/with%20blank%2Fand%25\r\n", {"/tmp/with blank/and%"}},
        {"file:///tmp/%E4%B8%AD.txt\n", {"/tmp/\xE4\xB8\xAD.txt"}},
        // A broken escape or a zero byte names no file.
        {"file:///tmp/bad%G1\r\nfile:///tmp/zero%00x\r\nfile:///tmp/cut%2", {}},
        {"file://\r\nfile:relative\r\n", {}},
        {"", {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.list);
        EXPECT_EQ(gui::PathsOfUriList(r.list, "thishost"), r.paths);
    }
}

TEST(DropList, AnUnknownDropHandleNamesNothing) {
    std::string path = "kept";
    EXPECT_EQ(gui::DragQueryFile(987654, gui::kDragQueryCount, nullptr), 0u);
    EXPECT_EQ(gui::DragQueryFile(987654, 0, &path), 0u);
    EXPECT_EQ(path, "kept");
    gui::Point point;
    EXPECT_FALSE(gui::DragQueryPoint(987654, &point));
}

}  // namespace
