#include "Runtime/memory/MemoryLabels.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace
{
// Saved reports and logs carry label numbers and names, so an entry that moves
// in the list or is renamed breaks them. The probes cover both ends of the
// list, the start of each group, the editor-only run with its unnamed entry,
// and the numbers outside the built-in range. `constant` is the label's
// constant where the code uses one, else the number itself.
struct LabelNameCase
{
    const char* name;
    MemoryLabel number;
    MemoryLabel constant;
    const char* expected;
};
const LabelNameCase kLabelNameCases[] = {
    {"MostNegative", INT_MIN, INT_MIN, "Invalid"},
    {"BelowZero", -1, -1, "Invalid"},
    {"First", 0, kMemTempLabels, "TempLabels"},
    {"TempAlloc", 1, kMemTempAlloc, "TempAlloc"},
    {"TempJobAlloc", 2, kMemTempJobAlloc, "TempJobAlloc"},
    {"RegularGroupStart", 4, kMemRegularLabels, "RegularLabels"},
    {"NewDelete", 8, kMemNewDelete, "NewDelete"},
    {"Mono", 47, kMemMono, "Mono"},
    {"BaseObject", 50, kMemBaseObject, "BaseObject"},
    {"SceneLoad", 92, kMemSceneLoad, "SceneLoad"},
    {"LastRuntimeLabel", 95, kMemTest, "Test"},
    {"FirstEditorLabel", 96, kMemEditorGui, "EditorGui"},
    {"Reserved", 110, 110, "(reserved)"},
    {"InvalidAlloc", 123, kMemInvalidAlloc, "InvalidAlloc"},
    {"LastBuiltIn", 130, kMemAssetReference, "AssetReference"},
    {"FirstCustom", 131, kMemFirstCustomLabel, "Custom"},
    {"LastCustomSlot", 642, kMemFirstCustomLabel + kMemCustomLabelSlots - 1, "Custom"},
    {"PastCustomSlots", INT_MAX, INT_MAX, "Custom"},
};
class MemoryLabelNameTest : public testing::TestWithParam<LabelNameCase>
{
};
TEST_P(MemoryLabelNameTest, KeepsItsNumberAndReportName)
{
    EXPECT_EQ(GetParam().constant, GetParam().number);
    EXPECT_STREQ(GetMemoryLabelName(GetParam().number), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(Memory, MemoryLabelNameTest, testing::ValuesIn(kLabelNameCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(MemoryLabelsTest, CustomLabelsStartAfterTheBuiltInOnes)
{
    EXPECT_EQ(kMemLabelCount, 131);
    EXPECT_EQ(kMemFirstCustomLabel, kMemLabelCount);
}
} // namespace
