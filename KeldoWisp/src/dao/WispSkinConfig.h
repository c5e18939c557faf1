// The description of a skin of the main window (its caption pictures and
// colour). A stand-in: no skin description is read yet, so the caption
// keeps the look of main.html.
#pragma once

#include <string>

class WispSkinConfig {
public:
    static WispSkinConfig* GetInstance();
    // False: no description is loaded.
    bool Load(const std::string& skin);
    std::string GetColor() const { return m_color; }
    // "url(" + picture + ")", empty while none is known.
    std::string GetCaptionBackground() const { return Style(m_caption); }
    std::string GetSkinButton() const { return Style(m_skin); }
    std::string GetMinButton() const { return Style(m_min); }
    std::string GetDropMenuButton() const { return Style(m_dropMenu); }
    std::string GetCloseButton() const { return Style(m_close); }

private:
    static std::string Style(const std::string& picture) { return picture.empty() ? picture : "url(" + picture + ")"; }
    std::string m_color, m_caption, m_skin, m_min, m_dropMenu, m_close;
};
