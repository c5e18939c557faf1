// Text extraction of virtual folders: the running FolderTextTool child. Not
// built yet: the stand-in starts no child.
#pragma once

class ExtractTextDao {
public:
    // Ends the child when one runs.
    static void StopFolderTextTool();
};
