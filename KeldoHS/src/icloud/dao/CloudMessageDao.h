// The user's cloud backups. Not built yet: the stand-in counts nothing.
#pragma once

class CloudMessageDao {
public:
    static CloudMessageDao* GetInstance();
    void RefreshBackupCount();
};
