#include "Runtime/platform/SystemInformation.h"

#include <gtest/gtest.h>

#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>

#include "Runtime/platform/ShellHooks.h"
#include "Runtime/platform/ShellInterface.h"

namespace
{

const char* g_Model = nullptr;
const char* g_SystemVersion = nullptr;

// The device answers come from the shell; the previous callbacks come back.
class ScopedDeviceAnswers
{
public:
    ScopedDeviceAnswers(const char* model, const char* version)
        : m_Previous(GetShellCallbacks())
    {
        g_Model = model;
        g_SystemVersion = version;
        ShellCallbacks shell = m_Previous;
        shell.deviceModel = [] { return g_Model; };
        shell.deviceSystemVersion = [] { return g_SystemVersion; };
        SetShellCallbacks(shell);
    }
    ~ScopedDeviceAnswers() { SetShellCallbacks(m_Previous); }

private:
    ShellCallbacks m_Previous;
};

TEST(SystemInformationTest, IPhoneTestReadsTheModelPrefix)
{
    const std::pair<const char*, bool> cases[] = {{"iPhone7,2", true}, {"iPhone", true}, {"iPad4,1", false},
                                                  {"iPhon", false},    {"", false},      {nullptr, false}};
    for (const auto& c : cases)
    {
        ScopedDeviceAnswers device(c.first, "10.0");
        EXPECT_EQ(IsIPhone(), c.second) << (c.first != nullptr ? c.first : "(null)");
        EXPECT_EQ(SystemInfoIsIPhone(), c.second) << (c.first != nullptr ? c.first : "(null)");
    }
}

TEST(SystemInformationTest, SystemVersionIsComparedNumberByNumber)
{
    struct Case
    {
        const char* system;
        const char* wanted;
        bool atLeast;
    };
    const Case cases[] = {
        {"10.0", "9.3", true},  {"9.3", "10.0", false},  {"10.0", "10.0", true},   {"10.0.1", "10.0", true},
        {"8.1", "8.10", false}, {nullptr, "7.0", false}, {"10.0", nullptr, false},
    };
    for (const Case& c : cases)
    {
        ScopedDeviceAnswers device("iPhone7,2", c.system);
        EXPECT_EQ(IsSystemVersionAtLeast(c.wanted), c.atLeast)
            << (c.system != nullptr ? c.system : "(null)") << " vs " << (c.wanted != nullptr ? c.wanted : "(null)");
    }
}
TEST(SystemInformationTest, LanguageCodesFromPreferredLanguages)
{
    const std::pair<const char*, int32_t> cases[] = {{"en-GB", 10}, {"zh-Hant-TW", 41}, {"zh-Hans", 40}, {"zh-HK", 41},
                                                     {"zh", 6},     {"pt-BR", 28},      {"iw", 17},      {"xx", 42},
                                                     {"", 42},      {nullptr, 42}};
    for (const auto& c : cases)
        EXPECT_EQ(SystemLanguageCodeFromText(c.first), c.second) << (c.first != nullptr ? c.first : "null");
}

TEST(SystemInformationTest, ReachabilityFromFlags)
{
    const std::pair<uint32_t, int32_t> cases[] = {{0, 0}, {2, 2}, {6, 0}, {0x40002, 1}, {0x40000, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(ReachabilityFromFlags(true, c.first), c.second) << c.first;
    EXPECT_EQ(ReachabilityFromFlags(false, 2), 0);
    const int32_t live = GetInternetReachability();
    EXPECT_TRUE(live >= 0 && live <= 2);
}

TEST(SystemInformationTest, GraphicsMemoryIsAQuarterOfTheNextPowerOfTwo)
{
    const std::pair<int32_t, int32_t> cases[] = {{1024, 256}, {1980, 512}, {2048, 512}, {3000, 1024}, {0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(GraphicsMemoryMBForPhysical(c.first), c.second) << c.first;
    EXPECT_GT(GetPhysicalMemoryMB(), 0);
    EXPECT_FALSE(GetProcessorArchitectureName().empty());
    EXPECT_EQ(ProcessorArchitectureNameOf("arm64"), "arm64");
    EXPECT_EQ(ProcessorArchitectureNameOf(""), "UNKNOWN");
    EXPECT_EQ(ProcessorArchitectureNameOf(nullptr), "UNKNOWN");
}

TEST(SystemInformationTest, BackupFlagsChangeTheAttributeOnlyWhenAsked)
{
    char path[] = "/tmp/velto-backup-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    const auto marked = [&] { return getxattr(path, kExcludedFromBackupAttribute, nullptr, 0) >= 0; };
    if (!SetExcludedFromBackup(path, true))
    {
        std::remove(path);
        GTEST_SKIP() << "no user extended attributes on /tmp";
    }
    EXPECT_TRUE(SetFileBackupFlags(path, 1, 0)); // mask 1, value 0: untouched
    EXPECT_TRUE(marked());
    EXPECT_TRUE(SetFileBackupFlags(path, 2, 0)); // neither bit 0 nor 3
    EXPECT_TRUE(marked());
    EXPECT_TRUE(SetFileBackupFlags(path, 8, 0)); // bit 3 of the mask removes it
    EXPECT_FALSE(marked());
    EXPECT_TRUE(SetFileBackupFlags(path, 1, 1));
    EXPECT_TRUE(marked());
    std::remove(path);
}
} // namespace
