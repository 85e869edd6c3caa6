/*
 * Merges the environment, spawns the child with its output sent to a file, then waits for it and
 * fills in the result. Every early return hands back a run whose status is still -1, since only a
 * normal exit reaches the line that sets it.
 */
#include "Tools/ContentBuilder/ProgramRun.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

extern char** environ;

ProgramRun RunProgramWith(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                          const std::string& outputPath, int giveUpSeconds)
{
    ProgramRun run;
    std::map<std::string, std::string> merged;
    for (char** entry = environ; *entry != nullptr; ++entry)
    {
        const std::string text = *entry;
        // Splits at the first '=', so "A=b=c" gives the key "A" and the value "b=c".
        const size_t equals = text.find('=');
        if (equals != std::string::npos)
            merged[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto& [key, value] : env)
        merged[key] = value;
    std::vector<std::string> envText;
    for (const auto& [key, value] : merged)
        envText.push_back(key + "=" + value);
    // These pointers refer into envText's strings, so envText must not change until the spawn.
    std::vector<char*> envp;
    for (std::string& text : envText)
        envp.push_back(text.data());
    envp.push_back(nullptr);
    std::vector<std::string> argText = args;
    std::vector<char*> argv;
    for (std::string& text : argText)
        argv.push_back(text.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Must follow the open: actions run in order, and this copies the descriptor just opened.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return run;
    int status = 0;
    struct rusage usage = {};
    const auto giveUp = start + std::chrono::seconds(giveUpSeconds);
    pid_t done = 0;
    // Without a limit wait4 blocks and the body never runs; with one it returns 0 while the child
    // runs, giving a poll every 50 ms.
    while ((done = wait4(child, &status, giveUpSeconds > 0 ? WNOHANG : 0, &usage)) == 0)
    {
        if (std::chrono::steady_clock::now() >= giveUp)
        {
            kill(child, SIGKILL);
            // Reaps the killed child, which would otherwise stay a zombie.
            waitpid(child, &status, 0);
            return run;
        }
        usleep(50 * 1000);
    }
    run.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (done != child || !WIFEXITED(status))
        return run;
    // Seconds 1 + 2 and microseconds 600000 + 700000 give 4.3.
    run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.status = WEXITSTATUS(status);
    return run;
}
