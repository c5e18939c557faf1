// The questions the desktop programs ask the desktop plug-in library
// DeskPlug (plugins/deskplug/DeskPlug.dll, loaded by its caller): whether
// the desktop may dock to a screen edge (GetBerths), stays above the other
// windows when docked (GetForwardBerths), and whether its close button ends
// everything (GetExitDefaultTypes); and the shell's two: whether leaving
// the shell asks first (IsExitConfirmEnabled) and whether the berths come
// forward (IsForwardBerthsEnabled). Each entry writes a short text; empty
// or "1" means yes, and so does a library or entry that is missing, so a
// desktop without the plug-in behaves as shipped.
#pragma once

#include "utils/core/StdString.h"

namespace plat {
class Module;
}

// The library's text entries: the setting's text (GBK) into buffer, at most
// size bytes with its terminating NUL; the answer is the number of bytes
// written without the NUL.
using DeskPlugTextEntry = int (*)(char* buffer, int size);
// Tells the library the installation folder (with its trailing "/").
using DeskPlugInitResourceEntry = void (*)(const char* root);

class DeskPlugUtils {
public:
    static bool GetExitDefaultTypes(const plat::Module& module);
    static bool GetBerths(const plat::Module& module);
    static bool GetForwardBerths(const plat::Module& module);
    // The shell's questions: the entry gets a zeroed buffer of 33 bytes with
    // the capacity 32, so a text may fill all 32.
    static bool IsExitConfirmEnabled(const plat::Module& module);
    static bool IsForwardBerthsEnabled(const plat::Module& module);

    // The text an entry writes into a buffer of capacity bytes (the
    // desktop's 32, whose last byte stays for the NUL) or capacity + 1 (the
    // shell's 32, all of which the text may fill); false when the library
    // or the entry is missing.
    static bool ReadText(const plat::Module& module, const char* entry, StdString* text, int capacity = 32,
                         bool roomForNul = false);
    // The answer of the settings: true for an empty text or, trimmed, "1".
    static bool IsYes(const StdString& text);

private:
    // ReadText and IsYes; true with the line (of the missing entry's name)
    // when the entry cannot be called.
    static bool Ask(const plat::Module& module, const char* entry, const char* missingLine, bool roomForNul = false);
};
