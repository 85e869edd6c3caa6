// The transition record as the animator's state machine fills it: type 1 for
// an ordinary transition, with 2 added past an entry selector and 4 past an
// exit selector; the any-state flag is a bool in a 32-bit slot.
#include <gtest/gtest.h>

#include <string>

#include "Scripts/VeltoEngine/AnimatorInfo.h"

namespace
{
struct TransitionCase
{
    const char* name;
    int32_t anyState;
    int32_t type;
    bool fromAnyState;
    bool entry;
    bool exit;
};

const TransitionCase kTransitionCases[] = {
    {"None", 0, 0, false, false, false},          {"Ordinary", 0, 1, false, false, false},
    {"PastEntry", 0, 1 | 2, false, true, false},  {"PastExit", 0, 1 | 4, false, false, true},
    {"PastBoth", 1, 1 | 2 | 4, true, true, true}, {"AnyStateOfAnotherWriter", 255, 1, true, false, false},
};

class AnimatorTransitionInfoTest : public testing::TestWithParam<TransitionCase>
{
};

TEST_P(AnimatorTransitionInfoTest, ReadsTheStateMachinesBits)
{
    VeltoEngine::AnimatorTransitionInfo info;
    info.m_AnyState = GetParam().anyState;
    info.m_TransitionType = GetParam().type;
    EXPECT_EQ(info.get_fromAnyState(), GetParam().fromAnyState);
    EXPECT_EQ(info.get_isEntryTransition(), GetParam().entry);
    EXPECT_EQ(info.get_isExitTransition(), GetParam().exit);
}

INSTANTIATE_TEST_SUITE_P(VeltoEngine, AnimatorTransitionInfoTest, testing::ValuesIn(kTransitionCases),
                         [](const testing::TestParamInfo<TransitionCase>& caseInfo)
                         { return std::string(caseInfo.param.name); });

TEST(AnimatorTransitionInfoTest, HashesComeFromTheirOwnSlots)
{
    VeltoEngine::AnimatorTransitionInfo info;
    info.m_FullPath = 11;
    info.m_UserName = 22;
    info.m_Name = 33;
    info.m_NormalizedTime = 0.25f;
    EXPECT_EQ(info.get_fullPathHash(), 11);
    EXPECT_EQ(info.get_userLabelHash(), 22);
    EXPECT_EQ(info.get_nameHash(), 33);
    EXPECT_EQ(info.get_normalizedTime(), 0.25f);
}
} // namespace
