// /skin.cgi: the shell's current skin for the group-space pages shown
// inside it. "changeSkin" (path) follows the shell's choice; "getimg" and
// "getcss" (module "TeamRoom") send the skin's background image and a style
// sheet in its colour, writing the reply to the socket themselves.
//
// Skin folders are relative to the home folder and must stay under its
// skins/ folder; the background is a plain image file name of the skin.
#pragma once

#include <string>

#include "httpd/HttpServlet.h"

struct SkinSetting {
    std::string strColor;       // TeamRoom's color, e.g. "#ffffff"
    std::string strBackground;  // TeamRoomBkg's name: a file of the skin folder
    std::string strSkinFolder;  // relative to the home folder
};

class SkinServlet : public HttpServlet {
public:
    void DoGet(HttpServletRequest& request, HttpServletResponse& response) override;
    void DoPost(HttpServletRequest& request, HttpServletResponse& response) override;

    // A copy of the process's record, filled on the first call.
    static SkinSetting GetSkinSetting();
    // The folder of userdata/skin_config (the last "=" line's value);
    // "skins/default" when the file is missing or empty, or its folder is
    // refused.
    static std::string ReadSkinConfig();
    // The skin.xml of the folder (empty: ReadSkinConfig's) into the record;
    // nothing changes when the folder is refused or has no skin.xml.
    static void LoadSkin(SkinSetting& setting, const std::string& folder);
    // The style text of "getcss" for a colour.
    static std::string BuildStyleText(const std::string& color);
    // Tests: forgets the record.
    static void ResetForTest();
};
