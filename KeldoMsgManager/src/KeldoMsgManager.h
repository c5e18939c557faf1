// KeldoMsgManager, the host of the shell's message plug-ins: started by the
// shell without arguments, it lives until its window receives WM_DESTROY
// (or its starter ends).
#pragma once

class CKeldoMsgManagerApp {
public:
    // The whole program; returns only when its window could not be made.
    bool InitInstance();
};
