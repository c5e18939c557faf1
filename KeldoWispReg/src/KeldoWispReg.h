// KeldoWispReg: installs and repairs the download assistant's browser side
// for the current user. The assistant starts it with one verb:
// "ActivexRegister" when its check finds the browser side missing,
// "ShortCutRepair" for the user's repair (RegCorrelateDao holds the steps).
//
// Exit status: 0 a verb ran (or the argument was no verb: nothing done),
// -1 (255) no argument, -2 (254) another instance runs, -3 (253) more than
// one argument.
#pragma once

#include <string>

#include "utils/Properties.h"
#include "utils/Singleton.h"
#include "utils/core/StdString.h"

// The program's resources: its folder, its log and its texts.
class KeldoWispReg {
public:
    // The first call sets the log up (the program folder's "log/", module
    // "KeldoWispReg").
    static KeldoWispReg* GetInstance();

    // keldowisp.properties of the program folder, then
    // appearance/publicinterface.properties merged into it (its texts win).
    void LoadTexts();
    // The text of the key; empty when it is missing.
    StdString GetText(const StdString& key) const;
    // The program's folder, with a final "/".
    const std::string& GetRootPath() const { return m_rootPath; }

private:
    friend class Singleton<KeldoWispReg>;
    KeldoWispReg();

    std::string m_rootPath;
    PropertiesMap m_texts;
};
