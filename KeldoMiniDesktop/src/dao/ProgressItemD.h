// The tile of a tool the tool store offers: a greyed picture before it is
// downloaded, a progress bar and a stop button while it downloads or
// installs, then the tool itself, which it opens. A click sends the item's
// request to KeldoHS, which does the work and sends the new state back as
// plug-in data.
#pragma once

#include <string>

#include "KeldoMiniDesktop/src/dao/BaseItemD.h"

// The largest tool-store id read from a data or per-user file, and the
// counter of the ids given to tool-store items of plug-in data.
extern int g_nMaxProgressId;
extern int g_nProgressIdCounter;

class CProgressItemD : public CBaseItemD {
public:
    // Status and stage values.
    enum Status {
        kNotDownload = 1,
        kWaiting = 2,
        kPause = 3,
        kDownloading = 4,
        kDownloadError = 5,
        kWaitInstall = 6,
        kInstalling = 7,
        kInstalled = 8,
        kInstallError = 9,
    };
    enum Stage { kStageDownload = 1, kStageUpgrade = 2, kStageInstall = 3 };

    explicit CProgressItemD(const StdString& rootPath);
    ~CProgressItemD() override;

    void UpdateImg() override;
    // Installed, failed to install or upgrading: into the data file;
    // otherwise into the per-user file when there is one.
    void SaveItem(TiXmlNode* dataParent, TiXmlNode* userParent) override;
    bool LoadItem(const TiXmlElement* element) override;
    void UpdateItem(const TiXmlElement* element) override;
    // A click at the window point (x, y): 1 when a request was sent or the
    // tool opened, else 0.
    int Open(int x, int y) override;
    void DrawTitle(gui::Canvas& g, const gui::Rect& rect) override;
    bool InitItem(const TiXmlElement* element) override;
    void Draw(gui::Canvas& g, const gui::Rect& mask, const gui::Rect& icon, const gui::Rect& title) override;
    StdString GetTipText() override;
    void GetProgressState(int* stage, int* status) override;
    void DrawDragIcon(gui::Canvas& g, const gui::Rect& rect) override;
    void DrawIcon(gui::Canvas& g, const gui::Rect& rect) override;

    // The number of a status or stage name of plug-in data; 0 for a name
    // the tables lack.
    static int StatusOfName(const std::string& name);
    static int StageOfName(const std::string& name);
    // The tool is not on the machine yet.
    bool IsUnavailable() const;
    // Raises g_nMaxProgressId to the id.
    static void NoteProgressId(int id);
    // The id of a new tool-store item of plug-in data: 70000 to 90000.
    static int NewProgressId();
    // The request line the item sends ("GET " + url + " HTTP/1.0", a blank
    // line); empty without a url.
    std::string Request() const;

    int m_nPercent = -1;
    int m_nStage = 0;
    int m_nStatus = -1;
    StdString m_strErrStr;
    StdString m_strVer;
    std::string m_strHsHost;
    int m_nHsPort = 0;
    StdString m_strStateText;
    gui::Rect m_rcStop;
    gui::Rect m_rcUpgrade;

private:
    bool SendRequest() const;
    bool OpenTool() const;
    void DrawProgress(gui::Canvas& g, const gui::Rect& rect);

    ItemPicture m_pStopImage;  // these two through atomic loads and stores only
    ItemPicture m_pDownloadMark;
};
