#pragma once
// Small system questions of the platform layer: the system language's code,
// internet reachability, the no-backup file flag, memory sizes, the processor
// architecture, the operating system text and the crash record of a script
// exception. Each answers a neutral value
// when the system has nothing (42 for the language, 0 for reachability).
// Any thread.
#include <cstdint>
#include <string>

// From a preferred-language text ("en-GB", "zh-Hant-TW"); null or unknown: 42.
int32_t SystemLanguageCodeFromText(const char* language);
// Computed once from the shell's system language.
int32_t GetSystemLanguageCode();

// The reachability flags of the network: bit 2 reachable, bit 4 a connection
// is required first, bit 0x40000 through the carrier's data network.
inline constexpr uint32_t kReachabilityReachable = 2;
inline constexpr uint32_t kReachabilityConnectionRequired = 4;
inline constexpr uint32_t kReachabilityIsWWAN = 0x40000;
// 0 not reachable, 1 through the carrier's data network, 2 through a local network.
int32_t ReachabilityFromFlags(bool readable, uint32_t flags);
// From the network interfaces that are up (getifaddrs): a cellular interface
// (named "wwan…", "rmnet…" or "ppp…") sets the data-network bit.
int32_t GetInternetReachability();

// The local file system's attribute change: bit 0 or 3 of the value marks the
// file not to be backed up; a mask without bits 0 and 3 changes nothing.
bool SetFileBackupFlags(const char* path, uint32_t mask, uint32_t value);

// Whether the shell's device model begins with "iPhone" (false while the
// shell names none).
bool IsIPhone();
// The system information's form of IsIPhone.
bool SystemInfoIsIPhone();
// A touch-screen device has no mouse: always false.
bool MousePresent();
// Whether the system version is the given one or later, compared number by
// number ("10.0" is later than "9.3"); false when either is missing.
bool IsSystemVersionAtLeast(const char* version);

int32_t GetPhysicalMemoryMB();
// The smallest power of two at or above the megabytes, divided by 4 (0 for 0).
int32_t GraphicsMemoryMBForPhysical(int32_t physicalMB);
int32_t GetGraphicsMemoryMB();
// The running machine's architecture name, "UNKNOWN" when there is none.
std::string GetProcessorArchitectureName();
// The architecture name for a machine text (null or empty: "UNKNOWN").
std::string ProcessorArchitectureNameOf(const char* machine);
// "<system name> <version>".
std::string GetOperatingSystemText();

// The platform number scripts read (Application.platform). The player and the
// game run as the touch-screen target, 8; a test may pretend to be another
// platform, e.g. one without an on-screen keyboard, and must put 8 back.
inline constexpr int32_t kDefaultRuntimePlatform = 8;
int32_t GetRuntimePlatform();
void SetRuntimePlatformForTesting(int32_t platform);
// The platform's name in the connect and analytics headers: the touch-screen
// target's, "iPhonePlayer".
const char* GetPlatformName();
// The scripting interface's operating-system family: 0 (other) here.
int32_t GetOperatingSystemFamily();

// The crash information of a script exception nothing caught: the flag and
// UTF-8 copies of the exception's type, message and stack trace (null texts
// are kept as ""). Recorded once, on the main thread, just before the process
// stops; a later record replaces it.
struct ScriptCrashInfo
{
    bool recorded = false;
    std::string type;
    std::string message;
    std::string stackTrace;
};
void RecordScriptCrash(const char* type, const char* message, const char* stackTrace);
ScriptCrashInfo GetScriptCrashInfo();
