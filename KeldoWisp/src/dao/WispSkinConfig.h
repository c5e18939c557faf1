// The description of a skin of the main window (its caption pictures and
// colour): root + "keldowispskin/" + skin name + "skin.xml", elements
// captionbk, btnskin, btnmin, btndropmenu and btnclose with the picture's
// file name in "name", and keldowisp with the title colour in "color".
// Used from the window thread only.
#pragma once

#include <string>

class WispSkinConfig {
public:
    static WispSkinConfig* GetInstance();
    // The skin name comes from other programs and the settings file: a
    // name that leaves root + "keldowispskin/" is refused (logged). False,
    // and the earlier skin kept, when it is refused or its description
    // cannot be loaded. A missing element or name gives the folder alone.
    bool Load(const std::string& skin);
    // The skin folder ("/" separators and one trailing "/"), empty until a
    // skin was loaded.
    const std::string& GetSkinFolder() const { return m_folder; }
    std::string GetColor() const { return m_color; }
    // "url(" + picture + ")", empty while none is known.
    std::string GetCaptionBackground() const { return Style(m_caption); }
    std::string GetSkinButton() const { return Style(m_skin); }
    std::string GetMinButton() const { return Style(m_min); }
    std::string GetDropMenuButton() const { return Style(m_dropMenu); }
    std::string GetCloseButton() const { return Style(m_close); }

private:
    static std::string Style(const std::string& picture) { return picture.empty() ? picture : "url(" + picture + ")"; }
    std::string m_folder, m_color, m_caption, m_skin, m_min, m_dropMenu, m_close;
};
