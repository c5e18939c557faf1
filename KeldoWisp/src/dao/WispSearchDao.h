// The online searches of the main window. A stand-in: no search runs yet.
#pragma once

class WispSearchDao {
public:
    static WispSearchDao* GetInstance();
    // Ends and forgets every running search thread.
    void StopAll() {}
};
