/*
 * Checks that an OwnerServiceSlot answers with its null object until an owner registers, and that
 * the list of absent services follows what is installed. The slot and the hook are shared by the
 * tests, so each test must leave both without an owner: the others start from that state.
 */
#include "Runtime/core/Utilities/OwnerService.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/core/Utilities/InstalledFunctionReport.h"

namespace
{
class IGreeter
{
public:
    virtual ~IGreeter() = default;
    virtual int Greet() = 0;
};

class NullGreeter final : public IGreeter
{
public:
    int Greet() override
    {
        LogServiceSkippedOnce("OwnerServiceTests: no greeter, greeting skipped");
        return 0;
    }
};

class RecordingGreeter final : public IGreeter
{
public:
    int Greet() override { return ++calls; }
    int calls = 0;
};

NullGreeter s_NullGreeter;
// Declared after s_NullGreeter, which it refers to; objects in one source file are constructed in
// order of declaration.
OwnerServiceSlot<IGreeter> s_Greeter("TestGreeter", s_NullGreeter);

bool Listed(const char* name)
{
    const std::vector<std::string> absent = ServicesNotPresent();
    return std::find(absent.begin(), absent.end(), name) != absent.end();
}

using TestHook = int (*)();
TestHook s_TestHook = nullptr;
// The report holds a question, not an answer, so setting s_TestHook changes the list with no
// further call.
const InstalledFunctionReport s_TestHookReport("TestHook", [] { return s_TestHook != nullptr; });

TEST(OwnerServiceTest, InstalledFunctionIsListedOnlyWhileNothingIsInstalled)
{
    EXPECT_TRUE(Listed("TestHook"));
    s_TestHook = [] { return 1; };
    EXPECT_FALSE(Listed("TestHook"));
    EXPECT_EQ(ServicesNotPresentLine().find("TestHook"), std::string::npos);
    s_TestHook = nullptr;
    EXPECT_TRUE(Listed("TestHook"));
}

TEST(OwnerServiceTest, NullObjectAnswersEmptyAndLogsOnce)
{
    ScopedLogCapture log;
    EXPECT_EQ(s_Greeter.Get().Greet(), 0);
    EXPECT_EQ(s_Greeter.Get().Greet(), 0);
    const std::vector<std::string> lines = log.Messages();
    // Two greetings were skipped, but the line is written once.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "OwnerServiceTests: no greeter, greeting skipped"), 1);
}

TEST(OwnerServiceTest, RegisteredServiceLeavesTheAbsentListAndScopedReplacementRestores)
{
    EXPECT_TRUE(Listed("TestGreeter"));
    EXPECT_NE(ServicesNotPresentLine().find("TestGreeter"), std::string::npos);
    RecordingGreeter owner;
    s_Greeter.Register(&owner);
    EXPECT_FALSE(Listed("TestGreeter"));
    {
        RecordingGreeter recorder;
        ScopedOwnerService<IGreeter> scoped(s_Greeter, &recorder);
        EXPECT_EQ(s_Greeter.Get().Greet(), 1);
        // The owner shutting down while a replacement is in place keeps the replacement.
        s_Greeter.Unregister(&owner);
        // Still the replacement answering: its own counter goes from 1 to 2.
        EXPECT_EQ(s_Greeter.Get().Greet(), 2);
    }
    // The scope put back the owner it had replaced, even though Unregister ran meanwhile. This is
    // the owner's first greeting, hence 1, and the second Unregister is what empties the slot.
    EXPECT_EQ(s_Greeter.Get().Greet(), 1);
    s_Greeter.Unregister(&owner);
    EXPECT_TRUE(Listed("TestGreeter"));
}
} // namespace
