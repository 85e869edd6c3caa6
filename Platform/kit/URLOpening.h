#pragma once
// Hands a URL to the desktop, which starts the program registered for it (the
// browser for web addresses), as the phone's application opening does. The
// kit does not judge the URL: callers that take URLs from untrusted code
// filter them first. Main thread only, except the record, which is locked.
#include <string>
#include <vector>

namespace kit
{
// The command the desktop opening runs: "xdg-open" with the URL as its one
// argument.
std::vector<std::string> DesktopOpenerCommand(const std::string& url);

// Starts command[0] (looked up on PATH) with the rest as its arguments,
// directly and never through a shell, so no character of an argument (blank,
// quote, ';', '$') is read as syntax. On success pid is the child's and the
// caller reaps it; false with the reason otherwise (an empty command, or the
// program missing or not executable).
bool SpawnProgram(const std::vector<std::string>& command, int& pid, std::string& error);

// Spawns DesktopOpenerCommand(url); the child is reaped off the main thread.
// False with the reason when it could not be started.
bool OpenURLOnDesktop(const std::string& url, std::string& error);
// True when the main screen shows on a native window; a headless or batch run
// has none and must not start desktop programs.
bool HasDisplay();

// A headless run starts nothing but keeps the command it would have run, in
// order, so what a script asked to open can be checked.
void RecordURLOpening(const std::string& url);
std::vector<std::vector<std::string>> RecordedURLOpenings();
void ClearRecordedURLOpenings();
} // namespace kit
