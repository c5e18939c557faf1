// The installed search_selector.xml read at start-up: its search types reach
// the library registry in both languages.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "httpd/Config.h"
#include "httpd/Resource.h"
#include "libraries/dto/LibraryDataDTO.h"
#include "support/TempDir.h"

// Runs the start-up on a copy of the install folder and checks that four search types are
// registered in English and Chinese with their displays. The root path is set before Config and
// Resource start, and Resource is stopped before the checks.
TEST(SearchStartup, InstalledSearchTypesReachTheRegistry) {
    TempDir root;
    std::filesystem::copy(std::string(KELDO_SOURCE_DIR) + "/install", root.Path(),
                          std::filesystem::copy_options::recursive);
    Config* config = Config::GetInstance();
    config->SetRootPath(root.Slash());
    config->Init();
    Resource::GetInstance()->Init();
    // Taken by value, so the list outlives the Exit call below.
    std::vector<tagSearchType> types = LibraryDataDTO::GetInstance()->GetSearchTypes();
    Resource::GetInstance()->Exit();

    for (const char16_t* lang : {u"en", u"zh"}) {
        for (const char16_t* field : {u"infotype", u"featuretype", u"operate", u"prodname"}) {
            // The empty third part makes the key stand for the whole type and not for one of its
            // values.
            tagSearchType key(lang, field, StdString());
            EXPECT_NE(std::find(types.begin(), types.end(), key), types.end());
            EXPECT_FALSE(LibraryDataDTO::GetInstance()->GetSearchTypeDisplay(key).IsEmpty());
        }
    }
    EXPECT_EQ(LibraryDataDTO::GetInstance()->GetSearchTypeDisplay(tagSearchType(u"en", u"operate", StdString())),
              StdString(u"Operation"));
    EXPECT_EQ(LibraryDataDTO::GetInstance()->GetSearchTypeDisplay(tagSearchType(u"zh", u"operate", StdString())),
              StdString(u"\u64cd\u4f5c\u7c7b\u578b"));
}
