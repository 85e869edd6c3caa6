#include "Runtime/physics/PhysXAdapters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/physics/Tests/PhysicsTestSupport.h"

TEST(PhysXAdapterTest, OwnedStreamsGrowByTheRuleAndReadsStopAtTheLength)
{
    struct GrowthCase
    {
        uint32_t write;
        uint32_t length;
    };
    // A small write grows by 4096; a large one by twice itself; a write that
    // exactly fills what is left still grows.
    for (const GrowthCase c : {GrowthCase{5000, 10000}, GrowthCase{100, 4096}, GrowthCase{0, 4096}})
    {
        MemoryStream stream(nullptr, 0, kMemPhysics);
        std::vector<uint8_t> bytes(c.write, 7);
        EXPECT_EQ(stream.write(bytes.data(), c.write), c.write);
        EXPECT_EQ(stream.GetLength(), c.length) << c.write;
        EXPECT_EQ(stream.GetWrittenSize(), c.write);
    }
    MemoryStream exact(nullptr, 100, kMemPhysics);
    std::vector<uint8_t> hundred(100, 1);
    exact.write(hundred.data(), 100);
    EXPECT_EQ(exact.GetLength(), 4196u);

    std::vector<uint8_t> source(100);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<uint8_t>(i);
    MemoryStream reader(source.data(), 100, kMemPhysics);
    EXPECT_FALSE(reader.OwnsBuffer());
    reader.SetReadPosition(95);
    uint8_t out[10] = {};
    EXPECT_EQ(reader.read(out, 10), 5u);
    EXPECT_EQ(reader.GetReadPosition(), 100u);
    EXPECT_EQ(out[0], 95);
    EXPECT_EQ(out[4], 99);
    // Caller memory is never written.
    EXPECT_EQ(reader.write(out, 1), 0u);
    EXPECT_EQ(source[0], 0);
}

TEST(PhysXAdapterTest, KitErrorsAreFilteredPrefixedAndCut)
{
    EnsurePhysicsTestManager();
    ErrorStream& stream = GetPhysicsErrorStream();
    {
        ScopedLogCapture capture;
        stream.reportError(128, "slow path", "kit.cpp", 3);
        stream.reportError(2, "debug warning", "kit.cpp", 3);
        EXPECT_TRUE(capture.Entries().empty());
    }
    {
        ScopedLogCapture capture;
        const std::string huge(12000, 'x');
        stream.reportError(4, huge.c_str(), "kit.cpp", 7);
        ASSERT_EQ(capture.Errors().size(), 1u);
        const std::string logged = capture.Errors()[0];
        EXPECT_EQ(logged.size(), 10239u);
        EXPECT_EQ(logged.rfind("[Physics.PhysX] xxx", 0), 0u);
        EXPECT_EQ(capture.Entries()[0].line, 7);
    }
    {
        ScopedLogCapture capture;
        stream.reportError(1, "info", "kit.cpp", 1);
        const std::vector<CapturedLogEntry> entries = capture.Entries();
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0].mode, static_cast<uint32_t>(kLogModeLog));
        EXPECT_EQ(entries[1].mode, static_cast<uint32_t>(kLogModeError));
        EXPECT_EQ(entries[1].message, "[Physics.PhysX] info");
    }
    {
        PhysicsManager& manager = EnsurePhysicsTestManager();
        manager.m_ReportKitErrors = false;
        ScopedLogCapture capture;
        stream.reportError(4, "muted", "kit.cpp", 1);
        manager.m_ReportKitErrors = true;
        EXPECT_TRUE(capture.Entries().empty());
    }
}
