/*
 * Answers questions about the device and system from three sources: the shell's callbacks, the
 * operating system's own calls and values kept here. Several answers are split in two, a pure
 * function that turns raw input into the result and a getter that fetches the input, so the rules
 * can be run on chosen values. The language code and a known memory size are kept after the first
 * answer, while reachability is read afresh at each call. The platform number is atomic and the
 * crash record has a mutex, as these can change while other threads read them.
 */
#include "Runtime/platform/SystemInformation.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "Platform/kit/Device.h"
#include "Runtime/platform/ShellHooks.h"
#include "Runtime/platform/ShellInterface.h"

int32_t SystemLanguageCodeFromText(const char* language)
{
    if (language == nullptr || language[0] == '\0')
        return 42;
    // The Chinese scripts and regions must be tested before the table, whose two-letter "zh" entry
    // would otherwise take them all: "zh-Hant-TW" gives 41, while plain "zh" falls through to 6.
    if (std::strncmp(language, "zh-Hans", 7) == 0)
        return 40;
    if (std::strncmp(language, "zh-Hant", 7) == 0 || std::strncmp(language, "zh-HK", 5) == 0 ||
        std::strncmp(language, "zh-TW", 5) == 0)
        return 41;
    static const struct
    {
        const char* prefix;
        int32_t code;
    } kLanguages[] = {{"af", 0},  {"ar", 1},  {"eu", 2},  {"be", 3},  {"bg", 4},  {"ca", 5},  {"zh", 6},  {"hr", 31},
                      {"cs", 7},  {"da", 8},  {"nl", 9},  {"en", 10}, {"et", 11}, {"fo", 12}, {"fi", 13}, {"fr", 14},
                      {"de", 15}, {"el", 16}, {"he", 17}, {"iw", 17}, {"hu", 18}, {"is", 19}, {"id", 20}, {"in", 20},
                      {"it", 21}, {"ja", 22}, {"ko", 23}, {"lv", 24}, {"lt", 25}, {"no", 26}, {"nb", 26}, {"pl", 27},
                      {"pt", 28}, {"ro", 29}, {"ru", 30}, {"sr", 31}, {"sk", 32}, {"sl", 33}, {"es", 34}, {"sv", 35},
                      {"th", 36}, {"tr", 37}, {"uk", 38}, {"vi", 39}};
    // Only the first two letters count, so "en-GB" and "en-US" both give 10. Older and variant
    // codes share a number, as "iw" does with "he".
    for (const auto& entry : kLanguages)
        if (std::strncmp(language, entry.prefix, 2) == 0)
            return entry.code;
    return 42;
}

int32_t GetSystemLanguageCode()
{
    // Initialised once, even with several threads calling. If the shell's callback is not set at
    // the first call, 42 is kept for the rest of the run.
    static const int32_t s_Code = SystemLanguageCodeFromText(
        GetShellCallbacks().systemLanguage != nullptr ? GetShellCallbacks().systemLanguage() : nullptr);
    return s_Code;
}

int32_t ReachabilityFromFlags(bool readable, uint32_t flags)
{
    if (!readable || (flags & kReachabilityReachable) == 0)
        return 0;
    // The carrier bit is tested before the connection-required bit, so 0x40006 gives 1, whereas 6
    // without the carrier bit gives 0 and plain 2 gives 2.
    if ((flags & kReachabilityIsWWAN) != 0)
        return 1;
    if ((flags & kReachabilityConnectionRequired) != 0)
        return 0;
    return 2;
}

int32_t GetInternetReachability()
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return ReachabilityFromFlags(false, 0);
    uint32_t flags = 0;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next)
    {
        // Loopback is passed over because it is up even without a network; an interface may also
        // be listed without an address.
        if (entry->ifa_addr == nullptr || (entry->ifa_flags & IFF_UP) == 0 || (entry->ifa_flags & IFF_LOOPBACK) != 0)
            continue;
        if (entry->ifa_addr->sa_family != AF_INET && entry->ifa_addr->sa_family != AF_INET6)
            continue;
        const char* name = entry->ifa_name != nullptr ? entry->ifa_name : "";
        const bool cellular = std::strncmp(name, "wwan", 4) == 0 || std::strncmp(name, "rmnet", 5) == 0 ||
                              std::strncmp(name, "ppp", 3) == 0;
        if (cellular)
        {
            // Set only while nothing else was found, so the order of the list does not matter: a
            // local interface seen earlier is kept, and one seen later overwrites these bits.
            if ((flags & kReachabilityReachable) == 0)
                flags |= kReachabilityReachable | kReachabilityIsWWAN;
        }
        else
        {
            // A local network wins over the carrier's.
            flags = kReachabilityReachable;
        }
    }
    freeifaddrs(list);
    return ReachabilityFromFlags(true, flags);
}

bool SetFileBackupFlags(const char* path, uint32_t mask, uint32_t value)
{
    if ((mask & 0x9u) == 0)
        return true;
    // Clearing the mark needs bit 3 in the mask: mask 8 with value 0 removes the exclusion, while
    // mask 1 with value 0 changes nothing and still answers true. A set bit 0 or 3 in the value
    // always marks the file.
    if ((mask & 0x8u) != 0 || (value & 0x9u) != 0)
        return SetExcludedFromBackup(path, (value & 0x9u) != 0);
    return true;
}

int32_t GetPhysicalMemoryMB()
{
    // Read once it is known; an answer of 0 is asked again next time.
    static std::atomic<int32_t> s_Cached{0};
    const int32_t cached = s_Cached.load(std::memory_order_relaxed);
    if (cached != 0)
        return cached;
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    // Widened to 64 bits before multiplying, since the byte count can exceed a 32-bit long. For
    // example, 1048576 pages of 4096 bytes give 4096 MB.
    const int32_t megabytes = static_cast<int32_t>(static_cast<int64_t>(pages) * pageSize / (1024 * 1024));
    s_Cached.store(megabytes, std::memory_order_relaxed);
    return megabytes;
}

int32_t GraphicsMemoryMBForPhysical(int32_t physicalMB)
{
    if (physicalMB <= 0)
        return 0;
    // 3000 MB rounds up to 4096 and gives 1024; an exact 4096 stays as it is. The 64-bit type lets
    // the doubling pass 2^30 without overflow. Sizes of 1 and 2 MB give 0.
    int64_t power = 1;
    while (power < physicalMB)
        power *= 2;
    return static_cast<int32_t>(power / 4);
}

int32_t GetGraphicsMemoryMB()
{
    return GraphicsMemoryMBForPhysical(GetPhysicalMemoryMB());
}

std::string ProcessorArchitectureNameOf(const char* machine)
{
    return machine != nullptr && machine[0] != '\0' ? std::string(machine) : std::string("UNKNOWN");
}

std::string GetProcessorArchitectureName()
{
    utsname names{};
    return ProcessorArchitectureNameOf(uname(&names) == 0 ? names.machine : nullptr);
}

namespace
{
std::atomic<int32_t> s_RuntimePlatform{kDefaultRuntimePlatform};
}

int32_t GetRuntimePlatform()
{
    return s_RuntimePlatform.load(std::memory_order_relaxed);
}

const char* GetPlatformName()
{
    return "iPhonePlayer";
}

int32_t GetOperatingSystemFamily()
{
    return 0;
}

void SetRuntimePlatformForTesting(int32_t platform)
{
    s_RuntimePlatform.store(platform, std::memory_order_relaxed);
}

bool IsIPhone()
{
    const char* model = DeviceModel();
    return model != nullptr && std::strncmp(model, "iPhone", 6) == 0;
}

bool SystemInfoIsIPhone()
{
    return IsIPhone();
}

bool MousePresent()
{
    return false;
}

bool IsSystemVersionAtLeast(const char* version)
{
    const char* system = DeviceSystemVersion();
    // An equal version counts as reached.
    return system != nullptr && version != nullptr && kit::CompareVersions(system, version) >= 0;
}

std::string GetOperatingSystemText()
{
    const ShellCallbacks& shell = GetShellCallbacks();
    const char* name = shell.deviceSystemName != nullptr ? shell.deviceSystemName() : nullptr;
    const char* version = shell.deviceSystemVersion != nullptr ? shell.deviceSystemVersion() : nullptr;
    // The space is added even when a part is missing, so with neither name nor version the text is
    // a single space, not empty.
    return std::string(name != nullptr ? name : "") + " " + (version != nullptr ? version : "");
}

namespace
{
std::mutex s_CrashLock;
ScriptCrashInfo s_Crash;
} // namespace

void RecordScriptCrash(const char* type, const char* message, const char* stackTrace)
{
    // The lock covers all four fields, so a reader never sees the flag set with texts from a
    // different record.
    std::lock_guard<std::mutex> lock(s_CrashLock);
    s_Crash.recorded = true;
    s_Crash.type = type != nullptr ? type : "";
    s_Crash.message = message != nullptr ? message : "";
    s_Crash.stackTrace = stackTrace != nullptr ? stackTrace : "";
}

ScriptCrashInfo GetScriptCrashInfo()
{
    std::lock_guard<std::mutex> lock(s_CrashLock);
    // The result is copied while the lock is still held, and the caller's copy is unaffected by
    // later records.
    return s_Crash;
}
