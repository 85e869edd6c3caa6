#pragma once
// The shell's one on-screen keyboard as a test plays it: the texts it was
// opened with (" multiline" appended for a multi-line field), the text the
// user has typed, and whether the user is done. Install() puts it in the
// shell's callbacks and forgets what an earlier case left; the case clears
// the shell's tables when it ends (ResetShellTables).
#include <string>
#include <vector>

#include "Runtime/platform/ShellHooks.h"

struct ShellKeyboardDouble
{
    std::vector<std::string> opened;
    std::string text;
    bool done = false;

    static ShellKeyboardDouble& Instance()
    {
        static ShellKeyboardDouble s_Keyboard;
        return s_Keyboard;
    }

    static void Install()
    {
        Instance() = ShellKeyboardDouble();
        ShellCallbacks shell;
        shell.keyboardSetParams = [](int32_t, bool, bool multiline, bool, bool, const char* initial, const char*)
        {
            Instance().opened.push_back(std::string(initial) + (multiline ? " multiline" : ""));
            Instance().text = initial;
            Instance().done = false;
        };
        shell.keyboardExists = [] { return true; };
        shell.keyboardGetText = [] { return Instance().text.c_str(); };
        shell.keyboardIsDone = [] { return Instance().done; };
        SetShellCallbacks(shell);
    }
};
