/*
 * Checks that the guard writes the saved restriction word back both on an early return and at the
 * end of the block.
 */
#include "Runtime/objects/RestoreCallbackRestrictions.h"

#include <gtest/gtest.h>

namespace
{
bool RunRestrictedBlock(bool leaveEarly)
{
    // Set returns the previous word. The guard gets its address, so saved must be declared first
    // to outlive it.
    const uint32_t saved = SetCallbackRestrictions(GetCallbackRestrictions() | kCallbackRestrictionNoImmediateDestroy);
    RestoreCallbackRestrictions restore(&saved);
    if (leaveEarly)
        return (GetCallbackRestrictions() & kCallbackRestrictionNoImmediateDestroy) != 0;
    // Changes the word again under the guard, which must still restore the saved value.
    SetCallbackRestrictions(GetCallbackRestrictions() | kCallbackRestrictionNoMessages);
    return true;
}

TEST(RestoreCallbackRestrictionsTest, PutsTheSavedWordBackOnEveryWayOut)
{
    // Starts from a word that isn't zero, so a guard that merely cleared the restrictions would
    // fail.
    const uint32_t original = SetCallbackRestrictions(kCallbackRestrictionNoMessages);
    EXPECT_TRUE(RunRestrictedBlock(true));
    EXPECT_EQ(GetCallbackRestrictions(), static_cast<uint32_t>(kCallbackRestrictionNoMessages));
    EXPECT_TRUE(RunRestrictedBlock(false));
    EXPECT_EQ(GetCallbackRestrictions(), static_cast<uint32_t>(kCallbackRestrictionNoMessages));
    SetCallbackRestrictions(original);
}
} // namespace
