// Control trees built from markup with a manager that has no window, as
// the toolkit's offscreen tests use them: layout and text measuring need no
// display. Scenes (UIManager::DumpScene) are compared with expected files
// under tests/fixtures/ui/; a mismatch saves the scene under
// build/ui-scenes/ for a person to compare.
#pragma once

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "platform/gui/Font.h"
#include "ui/UIControl.h"
#include "ui/UIControlFactory.h"
#include "ui/UIManager.h"
#include "ui/UIMarkup.h"

namespace uitest {

// The installation's font file, so that "微软雅黑" is the default family
// and the layouts' faces resolve the same everywhere.
inline void UseInstalledFonts() {
    static bool loaded = gui::LoadFontConfig(KELDO_SOURCE_DIR "/install/fonts/keldo-fonts.conf");
    ASSERT_TRUE(loaded);
}

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::string FixturePath(const std::string& name) {
    return std::string(KELDO_SOURCE_DIR) + "/tests/fixtures/ui/" + name;
}

// The skin folder of the window tests: their pictures and layouts.
inline const std::string kSkin = KELDO_SOURCE_DIR "/tests/fixtures/ui/skin/";

// A tree and its window-less manager.
class TestTree {
public:
    // Markup with one root element (its <style> elements give the rules).
    explicit TestTree(const std::string& markup) { Build(markup); }
    TestTree() = default;
    ~TestTree() { delete root; }
    TestTree(const TestTree&) = delete;
    TestTree& operator=(const TestTree&) = delete;

    bool Build(const std::string& markup) {
        delete root;
        root = nullptr;
        TiXmlElement element("root");
        if (!UIMarkup::ParseElement(markup, &element)) return false;
        root = UIControlFactory::BuildRoot(&element, &manager);
        manager.AttachRoot(root);
        return root != nullptr;
    }
    UIControl* Find(const std::string& className) const {
        if (root && root->GetClass() == className) return root;
        return root ? root->FindByClass(className) : nullptr;
    }
    std::string Scene() { return manager.DumpScene(); }

    UIManager manager;
    UIControl* root = nullptr;
};

// The scene against tests/fixtures/ui/<name>.scene.
inline void ExpectScene(TestTree& tree, const std::string& name) {
    std::string actual = tree.Scene();
    std::string expected = ReadText(FixturePath(name + ".scene"));
    if (actual != expected) {
        std::filesystem::path out = std::filesystem::path(KELDO_BIN_DIR).parent_path() / "ui-scenes";
        std::filesystem::create_directories(out);
        std::ofstream(out / (name + ".scene"), std::ios::binary) << actual;
    }
    EXPECT_EQ(actual, expected) << "scene " << name << " (saved under build/ui-scenes/)";
}

}  // namespace uitest
