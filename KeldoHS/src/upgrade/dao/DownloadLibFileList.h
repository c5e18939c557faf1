// The download list file and the hand-over of its unfinished tasks. Not
// built yet: the stand-in finds no tasks.
#pragma once

class DownloadLibFileList {
public:
    // The unfinished download tasks handed to KeldoWisp again after a login.
    static void LoadLastTaskFromFile();
};
