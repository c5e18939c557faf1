// Where the tip frame stands (userdata/tipframe_wnd.ini). A stand-in: the
// tip frame is not made yet, so nothing is kept.
#pragma once

class TipFramePositionStore {
public:
    static TipFramePositionStore* GetInstance();
    bool Save() { return false; }
};
