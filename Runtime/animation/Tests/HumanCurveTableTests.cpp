/*
 * Looks up human curve slots by the hash of their names, then checks which curves make a clip
 * count as human motion.
 */
#include "Runtime/animation/HumanCurveTable.h"

#include <gtest/gtest.h>

#include "Runtime/animation/Tests/AnimationTestSupport.h"

namespace
{
struct HumanCurveCase
{
    const char* name;
    uint32_t slot;
};

// Several rows sit on either side of a group boundary, such as 41 and 42 or 96 and 97, where a
// wrong group length would shift the slot. Unknown names give 0xffffffff; a trailing space or
// different case is enough to make a name unknown.
const HumanCurveCase kHumanCurveCases[] = {
    {"MotionT.x", 0},
    {"RootQ.w", 13},
    {"LeftFootT.x", 14},
    {"RightHandQ.w", 41},
    {"Spine Front-Back", 42},
    {"Right Hand In-Out", 96},
    {"LeftHand.Thumb.1 Stretched", 97},
    {"RightHand.Little.3 Stretched", 136},
    {"RightShoulderTDOF.z", 160},
    {"RootQ.w ", 0xffffffffu},
    {"rootq.w", 0xffffffffu},
    {"Tail", 0xffffffffu},
};

class HumanCurveTableTest : public testing::TestWithParam<HumanCurveCase>
{
};

TEST_P(HumanCurveTableTest, FindsSlotByNameHash)
{
    // The table has to be built before a lookup. Each case does so itself and can therefore run
    // alone.
    HumanCurveTable::Build();
    EXPECT_EQ(HumanCurveIndexFromHash(HumanCurveNameHash(GetParam().name)), GetParam().slot);
}

INSTANTIATE_TEST_SUITE_P(Animation, HumanCurveTableTest, testing::ValuesIn(kHumanCurveCases),
                         [](const auto& testInfo)
                         {
                             // Test names may not contain spaces, dots or hyphens, so these become
                             // underscores and the index keeps the names distinct: "RootQ.w"
                             // becomes "RootQ_w_1".
                             std::string name;
                             for (const char* c = testInfo.param.name; *c != 0; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name + "_" + std::to_string(testInfo.index);
                         });

TEST(HumanCurveTableTest, ClipCountsAsHumanOnlyWithABodyCurve)
{
    AnimationTestScene scene;
    AnimationClip& clip = scene.Clip("Run");
    const RuntimeClassInfo* animator = FindClassByIDShared(95);
    for (const char* name : {"MotionT.x", "RootQ.w"})
        clip.AddFloatCurve(MakeLinearFloatCurve(0.0f, 1.0f, 1.0f), "", animator, name);
    EXPECT_FALSE(clip.IsHumanMotion());
    // The name alone is not enough: the same curve on Transform does not count, while on the
    // animator class it does.
    clip.AddFloatCurve(MakeLinearFloatCurve(0.0f, 1.0f, 1.0f), "", Transform::GetClassInfoStatic(), "Jaw Close");
    EXPECT_FALSE(clip.IsHumanMotion());
    clip.AddFloatCurve(MakeLinearFloatCurve(0.0f, 1.0f, 1.0f), "", animator, "Jaw Close");
    EXPECT_TRUE(clip.IsHumanMotion());
}
} // namespace
