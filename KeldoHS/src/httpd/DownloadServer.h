// Binding of the server to the download engine. Not built yet: the stand-in
// reports the engine missing, so downloads are off.
#pragma once

class DownloadServer {
public:
    static DownloadServer* GetInstance();
    bool Init();
    void HSDestroyDownload();
    // The account and proxy settings to the engine, once.
    void RefreshUserData();
};
