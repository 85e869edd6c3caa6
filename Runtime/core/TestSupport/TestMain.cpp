#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/core/TestSupport/AfterTheLastTest.h"
#include "Runtime/core/TestSupport/CaseProcesses.h"
#include "Runtime/core/Threads/ThreadIdentity.h"

extern char** environ;

namespace
{
// The functions to run, those registered later first; a registration before
// main (a test file's static) waits here for the environment.
std::vector<void (*)()>& AfterTheLastTestFunctions()
{
    static std::vector<void (*)()> s_Functions;
    return s_Functions;
}

class AfterTheLastTestEnvironment final : public testing::Environment
{
public:
    void TearDown() override
    {
        // A function may register another while it runs: take them one by one.
        std::vector<void (*)()>& functions = AfterTheLastTestFunctions();
        while (!functions.empty())
        {
            void (*function)() = functions.back();
            functions.pop_back();
            function();
        }
    }
};
} // namespace

void RunAfterTheLastTest(void (*function)())
{
    std::vector<void (*)()>& functions = AfterTheLastTestFunctions();
    if (function != nullptr && std::find(functions.begin(), functions.end(), function) == functions.end())
        functions.push_back(function);
}

namespace
{
constexpr const char* kCaseChildVariable = "VELTO_TEST_CASE_CHILD";

struct CaseChild
{
    std::string name;
    std::string output;
    pid_t pid = -1;
};

// Starts the program again with the given arguments, its output into a file;
// -1 when it cannot be started.
pid_t SpawnProgram(const std::string& program, const std::vector<std::string>& arguments, const std::string& output)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

std::string ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The cases the program's filter selects, by their full names, from its own
// listing ("Suite." lines, then "  Case" lines, a parameter after blanks);
// false when the listing fails.
bool ListCases(const std::string& program, const std::vector<std::string>& passed, const std::string& scratch,
               std::vector<std::string>& cases)
{
    std::vector<std::string> arguments = passed;
    arguments.push_back("--gtest_list_tests");
    const pid_t pid = SpawnProgram(program, arguments, scratch);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    std::istringstream lines(ReadWhole(scratch));
    std::string line;
    std::string suite;
    while (std::getline(lines, line))
    {
        if (line.empty())
            continue;
        if (line[0] != ' ')
        {
            suite = line.substr(0, line.find_first_of(" \t"));
            continue;
        }
        const size_t start = line.find_first_not_of(' ');
        cases.push_back(suite + line.substr(start, line.find_first_of(" \t", start) - start));
    }
    return true;
}

// Each case the filter selects runs in a fresh start of this program (its
// output shown when it fails), a few at a time; the result is that of a run of
// them all.
int RunCasesInProcessesOfTheirOwn(const std::string& program, const std::vector<std::string>& original)
{
    std::vector<std::string> passed;
    for (const std::string& argument : original)
    {
        if (argument.rfind("--gtest_filter=", 0) != 0 && argument.rfind("--gtest_brief", 0) != 0)
            passed.push_back(argument);
    }
    std::vector<std::string> listing = passed;
    for (const std::string& argument : original)
    {
        if (argument.rfind("--gtest_filter=", 0) == 0)
            listing.push_back(argument);
    }
    setenv(kCaseChildVariable, "1", 1);
    char folder[] = "/tmp/velto_cases_XXXXXX";
    if (mkdtemp(folder) == nullptr)
    {
        std::fprintf(stderr, "%s: no folder for the cases' output\n", program.c_str());
        return 1;
    }
    std::vector<std::string> cases;
    const bool listed = ListCases(program, listing, std::string(folder) + "/list", cases);
    std::remove((std::string(folder) + "/list").c_str());
    if (!listed)
    {
        std::fprintf(stderr, "%s: the cases could not be listed\n", program.c_str());
        rmdir(folder);
        return 1;
    }
    const size_t atOnce = std::max<size_t>(1, std::min<size_t>(4, std::thread::hardware_concurrency() / 2));
    std::map<pid_t, CaseChild> running;
    std::vector<std::string> failed;
    size_t next = 0;
    while (next < cases.size() || !running.empty())
    {
        while (next < cases.size() && running.size() < atOnce)
        {
            CaseChild child;
            child.name = cases[next];
            child.output = std::string(folder) + "/case" + std::to_string(next);
            std::vector<std::string> arguments = passed;
            arguments.push_back("--gtest_filter=" + child.name);
            child.pid = SpawnProgram(program, arguments, child.output);
            ++next;
            if (child.pid < 0)
            {
                std::printf("[  FAILED  ] %s (could not be started)\n", child.name.c_str());
                failed.push_back(child.name);
                continue;
            }
            running.emplace(child.pid, child);
        }
        int status = 0;
        const pid_t done = wait(&status);
        auto found = running.find(done);
        if (found == running.end())
            continue;
        const CaseChild child = found->second;
        running.erase(found);
        const bool passedCase = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (passedCase)
        {
            std::printf("[       OK ] %s\n", child.name.c_str());
        }
        else
        {
            std::fputs(ReadWhole(child.output).c_str(), stdout);
            if (WIFSIGNALED(status))
                std::printf("[  FAILED  ] %s (ended by signal %d)\n", child.name.c_str(), WTERMSIG(status));
            else
                std::printf("[  FAILED  ] %s (exit status %d)\n", child.name.c_str(), WEXITSTATUS(status));
            failed.push_back(child.name);
        }
        std::fflush(stdout);
        std::remove(child.output.c_str());
    }
    rmdir(folder);
    std::printf("[==========] %zu cases ran, each in a process of its own.\n", cases.size());
    if (failed.empty())
    {
        std::printf("[  PASSED  ] %zu cases.\n", cases.size());
        return 0;
    }
    std::printf("[  FAILED  ] %zu cases, listed below:\n", failed.size());
    for (const std::string& name : failed)
        std::printf("[  FAILED  ] %s\n", name.c_str());
    return 1;
}
} // namespace

// The shared test main: the thread that runs the tests is the engine's main
// thread. Tests that need the allocator set build it themselves, so the state
// before it exists stays testable.
int main(int argc, char** argv)
{
    RecordMainThreadId();
    const std::vector<std::string> original(argv + 1, argv + argc);
    testing::InitGoogleTest(&argc, argv);
    if (RunsEachCaseInAProcessOfItsOwn != nullptr && RunsEachCaseInAProcessOfItsOwn() &&
        std::getenv(kCaseChildVariable) == nullptr && !testing::GTEST_FLAG(list_tests))
    {
        char self[4096];
        const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
        if (length > 0)
        {
            self[length] = '\0';
            return RunCasesInProcessesOfTheirOwn(self, original);
        }
    }
    // GoogleTest owns and deletes the environments it is given.
    testing::AddGlobalTestEnvironment(new AfterTheLastTestEnvironment());
    return RUN_ALL_TESTS();
}
