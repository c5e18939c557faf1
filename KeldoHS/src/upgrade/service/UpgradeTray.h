// Upgrade notifications to the shell. Not built yet: the stand-in tells the
// shell nothing.
#pragma once

class UpgradeTray {
public:
    static UpgradeTray* GetInstance();
    static void Start();
    static void Stop();
    void PostTrayState(int state);
    // Tells the shell that an index update found the disk full (stand-in:
    // logs only).
    static void SendIndexDiskFullMsg();
};
