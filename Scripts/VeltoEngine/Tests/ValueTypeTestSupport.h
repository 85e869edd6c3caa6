#pragma once
// Fixtures of the value-type tests: the script runtime with the scripting
// interface image loaded, bit-exact comparisons, and the capture of a raised
// script exception.
#include <bit>
#include <cstdint>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "Platform/ambrel/ManagedException.h"
#include "Platform/ambrel/ManagedObject.h"
#include "Scripts/VeltoEngine/ValueTypeSupport.h"
#include "Scripts/VeltoEngine/Vector3.h"

namespace velto_values_test
{
// Starts the runtime and loads "VeltoEngine.dll" once per process.
void EnsureValueTypeRuntime();

// The class name and message of the script exception the function raises;
// empty when it raises nothing.
struct RaisedException
{
    std::string className;
    std::string message;
};
RaisedException CatchRaised(const std::function<void()>& function);

// Registers a native by address alone (no signature check), as the engine's
// registrar does.
void RegisterTestNative(const char* name, const void* function);

inline uint32_t Bits(float value)
{
    return std::bit_cast<uint32_t>(value);
}

class ValueTypeTest : public testing::Test
{
protected:
    void SetUp() override { EnsureValueTypeRuntime(); }
};
} // namespace velto_values_test

#define EXPECT_BITS_EQ(actual, expected) EXPECT_EQ(velto_values_test::Bits(actual), velto_values_test::Bits(expected))
#define EXPECT_VECTOR3_BITS(v, ex, ey, ez)                                                                             \
    do                                                                                                                 \
    {                                                                                                                  \
        const VeltoEngine::Vector3 expectBitsValue = (v);                                                              \
        EXPECT_BITS_EQ(expectBitsValue.x, ex);                                                                         \
        EXPECT_BITS_EQ(expectBitsValue.y, ey);                                                                         \
        EXPECT_BITS_EQ(expectBitsValue.z, ez);                                                                         \
    } while (false)
