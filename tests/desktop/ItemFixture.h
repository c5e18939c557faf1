// What the desktop items' tests stand on: an installation folder of the
// test's own with the installation's pictures, the desktop's resources
// read from it (the shell's window and the server's port as the test
// says), the icon themes of the system (no user's theme leaks in), fresh
// shared pictures, the big icon mode, and small helpers for elements,
// pictures and canvases.
#pragma once

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "KeldoMiniDesktop/src/dao/BaseItemD.h"
#include "KeldoMiniDesktop/src/utils/ResourceD.h"
#include "KeldoMiniDesktop/src/utils/SkinConfigD.h"
#include "desktop/DesktopFixture.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/Image.h"
#include "support/IconEnvironment.h"
#include "support/ImageFiles.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace desktoptest {

// Colours of the tests' pictures.
constexpr gui::Color kRed = 0xFFFF0000, kGreen = 0xFF00C000, kBlue = 0xFF0000FF, kYellow = 0xFFFFD000,
                     kMagenta = 0xFFC000C0, kCyan = 0xFF00C0C0, kOrange = 0xFFFF8000;

class ItemTest : public ::testing::Test {
protected:
    void SetUp() override { InitResources(4242, 7890); }
    void TearDown() override { Log::Init("", "", ""); }

    // The desktop's resources as the shell's command line gives them.
    void InitResources(uint32_t shellWindow, int port) {
        const std::string line = "/r/plugins/desktop/KeldoMiniDesktop " + std::to_string(shellWindow) + " " + kToken +
                                 " 127.0.0.1 \r " + std::to_string(port);
        ASSERT_TRUE(ResourceD::GetInstance()->InitAt(SysToWide(line), folder.ProgramFolder()));
        CBaseItemD::ForgetSharedPictures();
        CBaseItemD::SetIconMetrics(u"big");
        g_bUserLoggedIn = false;
        g_nMaxItemId = 0;
        g_nItemIdCounter = 0;
        SkinConfigD::GetInstance()->m_crText = 0x00FFFFFF;
    }

    StdString Root() const { return SysToWide(folder.Root()); }
    // A picture of one colour under the installation folder.
    void Picture(const std::string& relative, int width, int height, uint32_t argb) const {
        folder.Write(relative, imagefiles::Png(width, height, imagefiles::Filled(width, height, argb)));
    }

    // The first element of an XML text (data files declare "gb2312"; plug-in
    // data is UTF-8).
    const TiXmlElement* Element(const std::string& xml, bool utf8 = false) {
        m_docs.push_back(std::make_unique<TiXmlDocument>());
        const std::string text = (utf8 ? "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                                       : "<?xml version=\"1.0\" encoding=\"gb2312\"?>") +
                                 xml;
        m_docs.back()->Parse(text.c_str(), nullptr, utf8 ? TIXML_ENCODING_UTF8 : TIXML_ENCODING_UNKNOWN);
        return m_docs.back()->RootElement();
    }
    // A node to save items into.
    TiXmlElement* Node(const char* name = "config") {
        m_docs.push_back(std::make_unique<TiXmlDocument>());
        return m_docs.back()->InsertEndChild(TiXmlElement(name))->ToElement();
    }

    DesktopFolder folder;
    IconEnvironment icons;

private:
    std::vector<std::unique_ptr<TiXmlDocument>> m_docs;
};

// The attribute names of an element, in order.
inline std::vector<std::string> AttributeNames(const TiXmlElement* e) {
    std::vector<std::string> names;
    for (const TiXmlAttribute* a = e ? e->FirstAttribute() : nullptr; a; a = a->Next()) names.push_back(a->Name());
    return names;
}

inline std::string Attr(const TiXmlElement* e, const char* name) {
    const char* v = e ? e->Attribute(name) : nullptr;
    return v ? v : std::string("(none)");
}

// The bounding box of the pixels of a colour (within a tolerance per
// channel) inside the area; empty when there is none.
inline gui::Rect InkOf(const gui::Canvas& c, gui::Color colour, const gui::Rect& area, int tolerance = 0) {
    gui::Rect r{area.right, area.bottom, area.left, area.top};
    for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x) {
            const gui::Color p = c.GetPixel(x, y);
            if (gui::AlphaOf(p) < 250 || std::abs(gui::RedOf(p) - gui::RedOf(colour)) > tolerance ||
                std::abs(gui::GreenOf(p) - gui::GreenOf(colour)) > tolerance ||
                std::abs(gui::BlueOf(p) - gui::BlueOf(colour)) > tolerance)
                continue;
            r.left = std::min(r.left, x);
            r.top = std::min(r.top, y);
            r.right = std::max(r.right, x + 1);
            r.bottom = std::max(r.bottom, y + 1);
        }
    }
    return r.IsEmpty() ? gui::Rect{} : r;
}

// The canvas as build/gui-screenshots/desktop-<name>.png, for a person to
// look at.
inline void SaveCanvas(const gui::Canvas& c, const std::string& name) {
    std::vector<uint32_t> pixels;
    for (int y = 0; y < c.Height(); ++y)
        for (int x = 0; x < c.Width(); ++x) pixels.push_back(c.GetPixel(x, y));
    const std::string folder = std::string(KELDO_BIN_DIR) + "/../gui-screenshots";
    std::filesystem::create_directories(folder);
    imagefiles::WriteFile(folder + "/desktop-" + name + ".png", imagefiles::Png(c.Width(), c.Height(), pixels));
}

}  // namespace desktoptest
