/*
 * Starts the desktop's opener as a child process and, separately, keeps a locked list of commands
 * for runs that start nothing. Both paths build the command with DesktopOpenerCommand, so a
 * recorded entry equals what would have been spawned. OpenURLOnDesktop does not ask HasDisplay
 * itself, so choosing between the paths is left to the caller.
 */
#include "Platform/kit/URLOpening.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>

#include "Platform/kit/View.h"

extern char** environ;

namespace kit
{
namespace
{
std::mutex s_RecordLock;
std::vector<std::vector<std::string>> s_Recorded;
} // namespace

std::vector<std::string> DesktopOpenerCommand(const std::string& url)
{
    return {"xdg-open", url};
}

bool SpawnProgram(const std::vector<std::string>& command, int& pid, std::string& error)
{
    if (command.empty() || command[0].empty())
    {
        error = "no program to start";
        return false;
    }
    // These pointers borrow the strings of command, so command must stay unchanged until the spawn
    // returns.
    std::vector<char*> argv;
    argv.reserve(command.size() + 1);
    for (const std::string& argument : command)
        argv.push_back(const_cast<char*>(argument.c_str()));
    // The spawn finds the end of the arguments by this null: an opener command of two strings
    // gives three pointers.
    argv.push_back(nullptr);
    pid_t child = 0;
    const int result = posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ);
    // posix_spawnp returns the error number itself, so the message is made from result, not errno.
    if (result != 0)
    {
        error = command[0] + ": " + std::strerror(result);
        return false;
    }
    pid = static_cast<int>(child);
    return true;
}

bool OpenURLOnDesktop(const std::string& url, std::string& error)
{
    int pid = 0;
    if (!SpawnProgram(DesktopOpenerCommand(url), pid, error))
        return false;
    // The opener may stay until the program it starts ends; waiting here would
    // hold the frame loop, and never waiting would leave a zombie per call.
    std::thread(
        [pid]
        {
            int status = 0;
            // Only a wait interrupted by a signal is repeated; the exit status is dropped.
            while (waitpid(static_cast<pid_t>(pid), &status, 0) < 0 && errno == EINTR)
            {
            }
        })
        .detach();
    return true;
}

bool HasDisplay()
{
    const Screen* screen = ScreenList::Instance().MainScreen();
    return screen != nullptr && screen->GetPresentTarget() != nullptr;
}

void RecordURLOpening(const std::string& url)
{
    std::lock_guard<std::mutex> lock(s_RecordLock);
    s_Recorded.push_back(DesktopOpenerCommand(url));
}

std::vector<std::vector<std::string>> RecordedURLOpenings()
{
    std::lock_guard<std::mutex> lock(s_RecordLock);
    return s_Recorded;
}

void ClearRecordedURLOpenings()
{
    std::lock_guard<std::mutex> lock(s_RecordLock);
    s_Recorded.clear();
}
} // namespace kit
