// The advertisement refresher. Not built yet: the stand-in runs no thread.
#pragma once

class OpenAdDao {
public:
    static OpenAdDao* GetInstance();
    void StopRefreshThread();
};
