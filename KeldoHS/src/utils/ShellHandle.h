// What the programs need from the desktop: starting a worker program at
// idle priority and waiting for its exit code, opening a document with its
// associated program (falling back to a program chooser), showing a file's
// folder, and opening a web address in the user's browser. Everything
// shown or opened goes through plat::GetShellExecutor() and
// plat::GetDesktopDialog(), which tests replace.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "utils/core/StdString.h"

class ShellHandle {
public:
    // Created on the first call (safely when two first calls meet): loads
    // the tray texts, then looks up the default browser.
    static ShellHandle* GetInstance();

    // The tray text of the key; empty when absent.
    StdString GetText(const StdString& key) const;

    // Starts the command line (split by the Windows rules, no shell) at idle
    // priority and waits without limit; the exit code is 8 bits (a program
    // ending with -1 reads 255, see plat::ExitStatusOf). False when the
    // program cannot be started.
    bool RunAndWait(const StdString& commandLine, unsigned int* exitCode);
    bool RunAndWait(const std::vector<std::string>& argv, unsigned int* exitCode);

    // Opens the path: a program (an executable ELF file) is started with the
    // parameters split into arguments; anything else is opened with its
    // associated program. On "no association" (31) or "access denied" (5) a
    // program chooser is offered. The shell's result (above 32: success).
    int ShellOpenFile(const std::string& path, const std::string& params);
    int ShellOpenFile(const StdString& path, const StdString& params);
    // ShellOpenFile of the texts in narrow form, which is UTF-8 here (GBK
    // on the system this was designed for).
    int ShellOpenFileAsGbk(const StdString& path, const StdString& params);
    // Opens a file or a shortcut in the file's own folder. The Linux
    // shortcut is a Desktop Entry (".desktop"): Type=Application starts its
    // Exec program with its arguments (no shell; field codes dropped) in its
    // Path folder, Type=Link opens its http(s) URL in the browser (OpenUrl)
    // or its file: URL with the desktop's program; an entry of another kind
    // is refused. Any other file is opened with its associated program. A
    // failure is logged with the path; true when it was opened.
    bool ShellOpenLinkFile(const StdString& path);
    // As ShellOpenFile without the chooser; the show command has no meaning here.
    int ShellOpenFileW(const StdString& path, int showCommand, const StdString& params);
    // Opens a document or folder with its associated program (xdg-open through plat::GetShellExecutor());
    // never starts a program: an executable file (ELF, a script with "#!", or any regular file with an execute
    // bit) is refused and logged. The shell's result (above 32: success).
    int OpenDocumentOnly(const StdString& path);
    // Opens the folder holding the file (desktops have no common way to
    // select the file in it).
    void ShellSelectFile(const StdString& path);
    void ShellSelectFile(const std::string& path);
    // The default browser, else the desktop's handler of the address, else
    // the system's fallback browser, with a message box after each of the
    // last two failures. Addresses starting with "-" are refused (they
    // would reach the browser as options).
    void OpenUrl(const StdString& url);

    // $BROWSER, then xdg-settings' default web browser, then x-www-browser.
    void InitDefaultBrowser();
    StdString GetBrowserCommand() const;
    // Tray texts of the configured language, searched from the program's
    // folder (or the given one) upward to the folder holding the shell
    // program.
    void LoadTexts();
    void LoadTexts(const std::string& startDir);

    // The program of a command line (quoted path or first word, looked up in
    // PATH); empty unless it names an existing executable file.
    static StdString ExtractExePath(const StdString& commandLine);
    // The language of folder + "config.xml"; "en_us" when not found.
    static std::string GetLanguage(const std::string& folder);
    // The tray texts of an installation folder: tray_<language>.properties,
    // with appearance/publicinterface.properties merged over it.
    static std::map<StdString, StdString> ReadTrayTexts(const std::string& folder);

private:
    ShellHandle() = default;
    int Execute(const std::string& path, const std::string& params);
    // The shell's result of opening a Desktop Entry file.
    int OpenDesktopEntry(const std::string& file, const std::string& folder);
    StdString FindDesktopBrowser() const;

    mutable std::mutex m_mutex;
    StdString m_browserCommand;
    std::map<StdString, StdString> m_texts;
};
