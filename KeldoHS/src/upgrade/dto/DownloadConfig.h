// The download configuration record that every upgrade operation copies.
#pragma once

struct DownloadConfig {
    bool m_bPostTrayState = false;  // post the tray state at start-up
    int m_nTrayState = 0;
};
