/*
 * Checks the easing functions through a table of named cases, and the nearest-point functions and
 * the colour setting's defaults through tests of their own. Each table row holds a callable
 * instead of a result, so the function under test runs inside its own test case and is compared
 * there with the expected number. Yes-or-no results are turned into 1 or 0 so that they fit the
 * same float column.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "Scripts/Game/Effects/EaseMath.h"
#include "Scripts/Game/Effects/EffectRecords.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Tests/Effects/EffectsFixture.h"
#include "Scripts/VeltoEngine/ScriptableObject.h"

namespace GameTests
{
namespace
{
using tovanix::EaseMath;
using VeltoEngine::Vector3;

struct EaseCase
{
    // Becomes the last part of the generated test's name, so it must be unique in the table and
    // free of spaces.
    const char* name;
    std::function<float()> value;
    float expected;
};

// sin(6.28) is about -0.0032, not 0, because 6.28 falls just short of two pi. That is far outside
// the 1e-5 tolerance, so the row at zero needs this value. It must stay above the table, which
// copies it while the file's statics are initialised in order.
const float kBounceAtZero = std::fabs(std::sin(6.28f));

const EaseCase kEaseCases[] = {
    {"AngleLerpWrapsUpThroughZero", [] { return EaseMath::AngleLerp(350.0f, 10.0f, 0.5f); }, 360.0f},
    {"AngleLerpWrapsDownThroughZero", [] { return EaseMath::AngleLerp(10.0f, 350.0f, 0.5f); }, 0.0f},
    {"AngleLerpPlain", [] { return EaseMath::AngleLerp(10.0f, 90.0f, 0.25f); }, 30.0f},
    {"SmoothLerpAtTwoIsA", [] { return EaseMath::SmoothLerp(2.0f, 6.0f, 2.0f); }, 2.0f},
    {"SmoothLerpHalf", [] { return EaseMath::SmoothLerp(2.0f, 6.0f, 0.5f); }, 4.0f},
    {"EaseInLerpAtTwoIsB", [] { return EaseMath::EaseInLerp(2.0f, 6.0f, 2.0f); }, 6.0f},
    {"EaseOutLerpAtOneIsB", [] { return EaseMath::EaseOutLerp(2.0f, 6.0f, 1.0f); }, 6.0f},
    {"OvershootAtZeroIsA", [] { return EaseMath::OvershootLerp(2.0f, 6.0f, 0.0f); }, 2.0f},
    {"OvershootAtOneIsB", [] { return EaseMath::OvershootLerp(2.0f, 6.0f, 1.0f); }, 6.0f},
    {"OvershootClampsBelow", [] { return EaseMath::OvershootLerp(2.0f, 6.0f, -3.0f); }, 2.0f},
    {"SmoothStepBelowMin", [] { return EaseMath::SmoothStep(-5.0f, 1.0f, 3.0f); }, 0.0f},
    {"SmoothStepAboveMax", [] { return EaseMath::SmoothStep(7.0f, 1.0f, 3.0f); }, 1.0f},
    {"SmoothStepMiddle", [] { return EaseMath::SmoothStep(2.0f, 1.0f, 3.0f); }, 0.5f},
    {"LerpUnclampedBeyond", [] { return EaseMath::LerpUnclamped(2.0f, 6.0f, 1.5f); }, 8.0f},
    {"DecayingBounceAtOne", [] { return EaseMath::DecayingBounce(1.0f); }, 0.0f},
    {"DecayingBounceAtZero", [] { return EaseMath::DecayingBounce(0.0f); }, kBounceAtZero},
    {"ApproxEqualRangeZero", [] { return EaseMath::ApproxEqual(3.0f, 3.0f, 0.0f) ? 1.0f : 0.0f; }, 0.0f},
    {"ApproxEqualInside", [] { return EaseMath::ApproxEqual(3.0f, 3.05f, 0.1f) ? 1.0f : 0.0f; }, 1.0f},
    {"ApproxEqualOnTheEdge", [] { return EaseMath::ApproxEqual(3.0f, 3.5f, 0.5f) ? 1.0f : 0.0f; }, 0.0f},
    {"ApproxEqualVectorRangeZero",
     [] { return EaseMath::ApproxEqualVector(Vector3(1, 2, 3), Vector3(1, 2, 3), 0.0f) ? 1.0f : 0.0f; }, 0.0f},
    {"ApproxEqualVectorInside",
     [] { return EaseMath::ApproxEqualVector(Vector3(1, 2, 3), Vector3(1.3f, 2, 3.3f), 0.5f) ? 1.0f : 0.0f; }, 1.0f},
};

class EaseMathCaseTest : public testing::TestWithParam<EaseCase>
{
};

TEST_P(EaseMathCaseTest, GivesTheCurveValue)
{
    // The tolerance is absolute. Floats near 360 lie about 3e-5 apart, so the row expecting 360
    // passes only on exactly 360.
    EXPECT_NEAR(GetParam().value(), GetParam().expected, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(Effects, EaseMathCaseTest, testing::ValuesIn(kEaseCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(EaseMathTest, NearestPointsProjectOntoTheLineAndClampOnTheSegment)
{
    const Vector3 start(1.0f, 0.0f, 0.0f);
    const Vector3 end(3.0f, 0.0f, 0.0f);
    // The line runs along x, so the point projects to x = 5, past the end at 3. The line keeps the
    // 5, while the segment clamps it to 3.
    const Vector3 onLine = EaseMath::NearestPointOnLine(start, end, Vector3(5.0f, 2.0f, -1.0f));
    EXPECT_FLOAT_EQ(onLine.x, 5.0f);
    EXPECT_FLOAT_EQ(onLine.y, 0.0f);
    const Vector3 onSegment = EaseMath::NearestPointOnSegment(start, end, Vector3(5.0f, 2.0f, -1.0f));
    EXPECT_FLOAT_EQ(onSegment.x, 3.0f);
    // Here the projection falls before the start, at x = -4, and is clamped to 1.
    EXPECT_FLOAT_EQ(EaseMath::NearestPointOnSegment(start, end, Vector3(-4.0f, 1.0f, 0.0f)).x, 1.0f);
}

class EffectRecordsTest : public EffectsFixture
{
};

TEST_F(EffectRecordsTest, ColorSettingDefaultsToWhiteAndAnEmptyLabel)
{
    Ref<tovanix::ColorSetting> setting = VeltoEngine::ScriptableObject::CreateInstance<tovanix::ColorSetting>();
    ASSERT_TRUE(VeltoEngine::Object::Exists(setting));
    EXPECT_EQ(setting->color.r, 1.0f);
    EXPECT_EQ(setting->color.g, 1.0f);
    EXPECT_EQ(setting->color.b, 1.0f);
    EXPECT_EQ(setting->color.a, 1.0f);
    // The default label is an empty string object, not a null one. The check stops the test before
    // the label is converted.
    ASSERT_NE(setting->label.Get(), nullptr);
    EXPECT_EQ(tovanix::Utf8(setting->label), "");
    VeltoEngine::Object::DestroyImmediateKeepAssets(setting);
}
} // namespace
} // namespace GameTests
