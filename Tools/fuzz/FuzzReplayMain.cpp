// A stand-alone driver for the fuzz targets, so the regular builds (gcc, both
// test configurations) can replay every target's seeds and regression inputs
// and try a fixed number of mutations of them, without a third, clang-only
// build. The libFuzzer build (scripts/fuzz.sh) remains the tool for real
// fuzzing; this is the smoke run CI does in every configuration.
//
//   velto_fuzz_replay TARGET [-runs=N] [-seed=S] [-max_len=B] [-timeout=S] PATH...
//
// The replay builds link every target into one program (the game's, which
// start the game's test world, into velto_fuzz_replay_game): each target's
// entry points are renamed when it is compiled, and the program's generated
// table (FuzzReplayTargets.h) finds TARGET's by name. The driver's own probes
// are programs of one target each (FuzzReplaySingle.cpp).
//
// PATH is a file or a folder of inputs (not recursive). Every input runs once,
// then N mutations of randomly chosen inputs. A crash or sanitizer report ends
// the process; the input that caused it is named on standard error and its
// bytes are written to "replay-crash-input" in the working folder.
//
// Fatal signals: where a sanitizer already handles a signal, its handler stays
// (it prints the report and its stack, then calls the death callback, which
// names the input). Elsewhere the driver's handler runs on an alternate stack,
// so a stack overflow is reported too, names the fault and the input, prints
// the stack and hands the signal on to whatever was installed before it.
#include <dirent.h>
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Tools/fuzz/FuzzReplayTargets.h"

extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace
{
// The target being replayed; set once, before its initialisation.
const FuzzReplayTarget* g_Target = nullptr;

// What is running now, for the crash report. Set before each input runs;
// read by signal handlers, so plain static storage and write(2) only.
const uint8_t* g_ReplayData = nullptr;
size_t g_ReplaySize = 0;
char g_ReplayName[512] = "";
volatile sig_atomic_t g_InputRunning = 0;

void WriteAll(int fd, const void* data, size_t size)
{
    const char* bytes = static_cast<const char*>(data);
    while (size > 0)
    {
        const ssize_t written = write(fd, bytes, size);
        if (written <= 0)
            return;
        bytes += written;
        size -= static_cast<size_t>(written);
    }
}

void ReportCurrentInput()
{
    alarm(0); // a slow sanitizer report is not a second fault
    if (!g_InputRunning)
    {
        static const char kNone[] =
            "\nfuzz replay: no input was running (the leak check at exit covers the whole run)\n";
        WriteAll(2, kNone, sizeof(kNone) - 1);
        return;
    }
    static const char kPrefix[] = "\nfuzz replay: the failing input was ";
    WriteAll(2, kPrefix, sizeof(kPrefix) - 1);
    WriteAll(2, g_ReplayName, strlen(g_ReplayName));
    static const char kSaved[] = "; its bytes are in replay-crash-input\n";
    WriteAll(2, kSaved, sizeof(kSaved) - 1);
    const int fd = open("replay-crash-input", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0)
    {
        if (g_ReplayData != nullptr)
            WriteAll(fd, g_ReplayData, g_ReplaySize);
        close(fd);
    }
}

// The signals the driver reports, what was installed for each before it (the
// handler it chains to), and the main thread's stack, to tell an overflow from
// a wild access.
const int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction g_PreviousActions[sizeof(kFatalSignals) / sizeof(kFatalSignals[0])];
uintptr_t g_StackLow = 0;
uintptr_t g_StackHigh = 0;
// Below the lowest stack address the kernel keeps a guard gap (256 pages by
// default); a fault in it, or a little past it, is the stack running out.
constexpr uintptr_t kStackGuardReach = 2u << 20;
// The handler's own stack: an overflow leaves none on the thread's stack.
alignas(16) char g_AlternateStack[128 * 1024];

void WriteHex(uintptr_t value)
{
    char text[2 + 16];
    text[0] = '0';
    text[1] = 'x';
    for (int digit = 0; digit < 16; ++digit)
        text[2 + digit] = "0123456789abcdef"[(value >> (60 - 4 * digit)) & 0xF];
    WriteAll(2, text, sizeof(text));
}

void WriteText(const char* text)
{
    WriteAll(2, text, strlen(text));
}

const char* SignalName(int signalNumber)
{
    switch (signalNumber)
    {
    case SIGSEGV:
        return "SEGV";
    case SIGBUS:
        return "BUS";
    case SIGFPE:
        return "FPE";
    case SIGILL:
        return "ILL";
    case SIGABRT:
        return "ABRT";
    default:
        return "signal";
    }
}

bool IsStackOverflow(int signalNumber, const siginfo_t* info)
{
    if ((signalNumber != SIGSEGV && signalNumber != SIGBUS) || info == nullptr || g_StackHigh == 0)
        return false;
    const uintptr_t address = reinterpret_cast<uintptr_t>(info->si_addr);
    const uintptr_t reachLow = g_StackLow > kStackGuardReach ? g_StackLow - kStackGuardReach : 0;
    return address >= reachLow && address < g_StackHigh;
}

void DescribeSignal(int signalNumber, const siginfo_t* info)
{
    WriteText("\nfuzz replay: deadly signal ");
    WriteText(SignalName(signalNumber));
    if (IsStackOverflow(signalNumber, info))
    {
        WriteText(": stack-overflow on address ");
        WriteHex(reinterpret_cast<uintptr_t>(info->si_addr));
    }
    else if (signalNumber == SIGSEGV || signalNumber == SIGBUS)
    {
        WriteText(" on unknown address ");
        WriteHex(info != nullptr ? reinterpret_cast<uintptr_t>(info->si_addr) : 0);
    }
    WriteText("\nfuzz replay: stack:\n");
    void* frames[48];
    const int count = backtrace(frames, static_cast<int>(sizeof(frames) / sizeof(frames[0])));
    backtrace_symbols_fd(frames, count, 2);
}

void OnFatalSignal(int signalNumber, siginfo_t* info, void* context)
{
    DescribeSignal(signalNumber, info);
    ReportCurrentInput();
    // SA_RESETHAND has restored the default action. A handler that was there
    // before runs now; otherwise the default action ends the process: the
    // signal, blocked while this runs, is raised again and delivered on return
    // (a fault would repeat on return anyway).
    for (size_t i = 0; i < sizeof(kFatalSignals) / sizeof(kFatalSignals[0]); ++i)
    {
        if (kFatalSignals[i] != signalNumber)
            continue;
        const struct sigaction& previous = g_PreviousActions[i];
        if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr)
            previous.sa_sigaction(signalNumber, info, context);
        else if ((previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler != SIG_DFL &&
                 previous.sa_handler != SIG_IGN)
            previous.sa_handler(signalNumber);
    }
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

void OnTimeout(int)
{
    static const char kText[] = "\nfuzz replay: one input ran past the time limit";
    WriteAll(2, kText, sizeof(kText) - 1);
    ReportCurrentInput();
    _exit(70);
}

void FindMainStack()
{
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0)
        return;
    void* low = nullptr;
    size_t size = 0;
    if (pthread_attr_getstack(&attributes, &low, &size) == 0)
    {
        g_StackLow = reinterpret_cast<uintptr_t>(low);
        g_StackHigh = g_StackLow + size;
    }
    pthread_attr_destroy(&attributes);
}

// Installs the driver's handler for each fatal signal no sanitizer handles.
// With a sanitizer in the process (it has the death callback) its handlers
// stay: replacing them would lose its report and its stack.
void InstallFatalSignalHandlers()
{
    const bool sanitizer = __sanitizer_set_death_callback != nullptr;
    FindMainStack();
    // backtrace() loads the unwinder on its first call, which a signal
    // handler must not be the one to do.
    void* warmUp[1];
    backtrace(warmUp, 1);

    stack_t current;
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) != 0)
    {
        // The sanitizer's alternate stack, where it made one, serves as well.
        stack_t alternate{};
        alternate.ss_sp = g_AlternateStack;
        alternate.ss_size = sizeof(g_AlternateStack);
        sigaltstack(&alternate, nullptr);
    }
    for (size_t i = 0; i < sizeof(kFatalSignals) / sizeof(kFatalSignals[0]); ++i)
    {
        struct sigaction previous;
        if (sigaction(kFatalSignals[i], nullptr, &previous) != 0)
            continue;
        const bool handled = (previous.sa_flags & SA_SIGINFO) != 0
                                 ? previous.sa_sigaction != nullptr
                                 : previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN;
        if (sanitizer && handled)
            continue;
        g_PreviousActions[i] = previous;
        struct sigaction action
        {
        };
        action.sa_sigaction = OnFatalSignal;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
        sigemptyset(&action.sa_mask);
        sigaction(kFatalSignals[i], &action, nullptr);
    }
    struct sigaction timeout
    {
    };
    timeout.sa_handler = OnTimeout;
    sigemptyset(&timeout.sa_mask);
    sigaction(SIGALRM, &timeout, nullptr);
}

struct ReplayInput
{
    std::string name;
    std::vector<uint8_t> bytes;
};

bool ReadWholeFile(const std::string& path, size_t maxLength, std::vector<uint8_t>& out)
{
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    out.clear();
    uint8_t buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof(buffer), file)) > 0 && out.size() < maxLength)
        out.insert(out.end(), buffer, buffer + std::min(got, maxLength - out.size()));
    fclose(file);
    return true;
}

void CollectInputs(const std::string& path, size_t maxLength, std::vector<ReplayInput>& inputs)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return; // an absent corpus folder is an empty one
    if (S_ISDIR(info.st_mode))
    {
        DIR* dir = opendir(path.c_str());
        if (dir == nullptr)
            return;
        std::vector<std::string> names;
        while (dirent* entry = readdir(dir))
        {
            if (entry->d_name[0] != '.')
                names.emplace_back(entry->d_name);
        }
        closedir(dir);
        std::sort(names.begin(), names.end()); // the same order on every machine
        for (const std::string& name : names)
        {
            const std::string child = path + "/" + name;
            if (stat(child.c_str(), &info) == 0 && S_ISREG(info.st_mode))
                CollectInputs(child, maxLength, inputs);
        }
        return;
    }
    ReplayInput input;
    input.name = path;
    if (ReadWholeFile(path, maxLength, input.bytes))
        inputs.push_back(std::move(input));
}

// A small deterministic generator, so a failing mutation repeats with its seed.
struct ReplayRandom
{
    uint64_t state;
    uint32_t Next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<uint32_t>(state >> 11);
    }
    size_t Below(size_t bound) { return bound == 0 ? 0 : Next() % bound; }
};

// The usual cheap mutations: flipped bits, boundary values written over bytes
// or words, cut or grown tails, copied or removed runs.
void Mutate(std::vector<uint8_t>& bytes, ReplayRandom& random, size_t maxLength)
{
    static const uint32_t kInteresting[] = {0u,      1u,      0x7Fu,       0x80u,       0xFFu,
                                            0x7FFFu, 0xFFFFu, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu};
    const int steps = 1 + static_cast<int>(random.Below(4));
    for (int step = 0; step < steps; ++step)
    {
        switch (random.Below(6))
        {
        case 0:
            if (!bytes.empty())
                bytes[random.Below(bytes.size())] ^= static_cast<uint8_t>(1u << random.Below(8));
            break;
        case 1:
            if (!bytes.empty())
                bytes[random.Below(bytes.size())] = static_cast<uint8_t>(kInteresting[random.Below(5)]);
            break;
        case 2:
            if (bytes.size() >= 4)
            {
                const uint32_t value = kInteresting[random.Below(sizeof(kInteresting) / sizeof(kInteresting[0]))];
                memcpy(&bytes[random.Below(bytes.size() - 3)], &value, 4);
            }
            break;
        case 3:
            bytes.resize(random.Below(bytes.size() + 1));
            break;
        case 4:
            if (!bytes.empty() && bytes.size() < maxLength)
            {
                const size_t from = random.Below(bytes.size());
                const size_t length = std::min({1 + random.Below(64), bytes.size() - from, maxLength - bytes.size()});
                const std::vector<uint8_t> run(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                                               bytes.begin() + static_cast<std::ptrdiff_t>(from + length));
                bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(random.Below(bytes.size() + 1)), run.begin(),
                             run.end());
            }
            break;
        default:
            if (!bytes.empty())
            {
                const size_t from = random.Below(bytes.size());
                const size_t length = std::min(1 + random.Below(64), bytes.size() - from);
                bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                            bytes.begin() + static_cast<std::ptrdiff_t>(from + length));
            }
            break;
        }
    }
}

void RunOne(const char* name, const std::vector<uint8_t>& bytes, unsigned timeoutSeconds)
{
    snprintf(g_ReplayName, sizeof(g_ReplayName), "%s", name);
    g_ReplayData = bytes.data();
    g_ReplaySize = bytes.size();
    g_InputRunning = 1;
    alarm(timeoutSeconds);
    // Like libFuzzer, an empty input still comes with a valid pointer.
    static const uint8_t kNoBytes[1] = {0};
    g_Target->testOneInput(bytes.empty() ? kNoBytes : bytes.data(), bytes.size());
    alarm(0);
    // The bytes belong to the caller and are freed after the run; a report
    // made later (the leak check at exit) must not read them.
    g_InputRunning = 0;
    g_ReplayData = nullptr;
    g_ReplaySize = 0;
}

bool ParseOption(const char* argument, const char* name, unsigned long long& value)
{
    const size_t length = strlen(name);
    if (strncmp(argument, name, length) != 0)
        return false;
    char* end = nullptr;
    value = strtoull(argument + length, &end, 10);
    if (end == argument + length || *end != '\0')
    {
        fprintf(stderr, "fuzz replay: bad value in %s\n", argument);
        exit(2);
    }
    return true;
}
} // namespace

int RunFuzzReplay(const FuzzReplayTarget& target, int argc, char** argv)
{
    g_Target = &target;
    unsigned long long runs = 1000, seed = 1, maxLength = 1048576, timeout = 10;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i)
    {
        if (ParseOption(argv[i], "-runs=", runs) || ParseOption(argv[i], "-seed=", seed) ||
            ParseOption(argv[i], "-max_len=", maxLength) || ParseOption(argv[i], "-timeout=", timeout))
            continue;
        if (argv[i][0] == '-')
        {
            fprintf(stderr, "fuzz replay: unknown option %s\n", argv[i]);
            return 2;
        }
        paths.emplace_back(argv[i]);
    }

    InstallFatalSignalHandlers();
    if (__sanitizer_set_death_callback != nullptr)
        __sanitizer_set_death_callback(ReportCurrentInput);
    if (target.initialize != nullptr)
        target.initialize(&argc, &argv);

    std::vector<ReplayInput> inputs;
    for (const std::string& path : paths)
        CollectInputs(path, static_cast<size_t>(maxLength), inputs);
    for (const ReplayInput& input : inputs)
        RunOne(input.name.c_str(), input.bytes, static_cast<unsigned>(timeout));
    const size_t replayed = inputs.size();

    // With no input at all, mutations start from the empty input.
    if (inputs.empty())
        inputs.push_back(ReplayInput{"(empty)", {}});
    ReplayRandom random{seed * 0x9E3779B97F4A7C15ull + 1};
    std::vector<uint8_t> mutated;
    char name[600];
    for (unsigned long long run = 0; run < runs; ++run)
    {
        const ReplayInput& source = inputs[random.Below(inputs.size())];
        mutated = source.bytes;
        Mutate(mutated, random, static_cast<size_t>(maxLength));
        snprintf(name, sizeof(name), "mutation %llu of %s (seed %llu)", run, source.name.c_str(), seed);
        RunOne(name, mutated, static_cast<unsigned>(timeout));
    }
    printf("fuzz replay: %zu inputs and %llu mutations ran clean\n", replayed, runs);
    return 0;
}

int RunFuzzReplayByName(const FuzzReplayTarget* targets, size_t count, int argc, char** argv)
{
    const char* wanted = argc > 1 ? argv[1] : nullptr;
    for (size_t i = 0; wanted != nullptr && i < count; ++i)
    {
        if (strcmp(targets[i].name, wanted) != 0)
            continue;
        // The target's options and paths follow its name; the program's name
        // takes the name's place, as a program of one target would see them.
        argv[1] = argv[0];
        return RunFuzzReplay(targets[i], argc - 1, argv + 1);
    }
    if (wanted == nullptr || wanted[0] == '-')
        fprintf(stderr, "fuzz replay: the first argument names the target to replay\n");
    else
        fprintf(stderr, "fuzz replay: no target named '%s' in this program\n", wanted);
    fprintf(stderr, "fuzz replay: its targets are:");
    for (size_t i = 0; i < count; ++i)
        fprintf(stderr, " %s", targets[i].name);
    fprintf(stderr, "\n");
    return 2;
}
