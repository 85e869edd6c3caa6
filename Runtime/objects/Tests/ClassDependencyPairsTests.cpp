#include "Runtime/objects/ClassDependencyPairs.h"

#include <deque>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/memory/AllocationManager.h"
#include "Runtime/objects/ClassRegistry.h"

TEST(ClassDependencyPairsTest, TableBindsToRegisteredClassesOnly)
{
    AllocationManagerInstance().EnsureMainThreadAllocators();
    const ClassDependencyTable& table = ClassDependencyPairs();
    EXPECT_EQ(&ClassDependencyPairs(), &table);
    ASSERT_EQ(table.m_Count, 88);

    // The rows whose classes this system registers, in table order.
    const std::vector<std::pair<int32_t, int32_t>> expected = {
        {20, 4},  {124, 20}, {33, 4},  {137, 4},  {25, 4},    {96, 4}, {120, 4}, {23, 4}, {133, 4}, {131, 4},
        {92, 20}, {108, 4},  {212, 4}, {212, 4},  {198, 4},   {54, 4}, {56, 4},  {65, 4}, {135, 4}, {64, 4},
        {81, 4},  {82, 4},   {102, 4}, {102, 23}, {223, 224}, {15, 4}, {12, 4},  {26, 4}};

    // A registry where only Camera and Transform exist.
    TypeIndexTable typeIndices;
    ClassRegistry registry(&typeIndices);
    std::deque<RuntimeClassInfo> infos;
    auto add = [&](const char* name, int32_t classID, const RuntimeClassInfo* base)
    {
        ClassRecord record;
        record.m_Base = base;
        record.m_ClassName = name;
        record.m_ClassID = classID;
        record.m_ClassInfo = &infos.emplace_back();
        registry.Register(record);
        return record.m_ClassInfo;
    };
    const RuntimeClassInfo* object = add("Object", 0, nullptr);
    const RuntimeClassInfo* transform = add("Transform", 4, object);
    const RuntimeClassInfo* camera = add("Camera", 20, object);
    registry.InitializeTypeIndices();
    BindClassDependencyPairs(registry);

    for (size_t i = 0; i < expected.size(); ++i)
    {
        const ClassDependencyPair& pair = table.m_Pairs[i];
        EXPECT_EQ(pair.m_Class->m_ClassID, expected[i].first) << "row " << i;
        EXPECT_EQ(pair.m_RequiredClass->m_ClassID, expected[i].second) << "row " << i;
    }
    EXPECT_EQ(table.m_Pairs[0].m_Class, camera);
    EXPECT_EQ(table.m_Pairs[0].m_RequiredClass, transform);
    // FlareLayer is not registered here: its side names no class and has no type
    // index, so the row cannot take effect.
    EXPECT_STREQ(table.m_Pairs[1].m_Class->m_ClassName, "[UNREGISTERED]");
    EXPECT_EQ(table.m_Pairs[1].m_Class->m_TypeIndex, kUnassignedTypeIndex);
    EXPECT_EQ(table.m_Pairs[1].m_RequiredClass, camera);
    for (int32_t i = static_cast<int32_t>(expected.size()); i < table.m_Count; ++i)
        EXPECT_EQ(table.m_Pairs[i].m_Class->m_TypeIndex, kUnassignedTypeIndex) << "row " << i;

    // Leave the table bound to the engine's registry, as numbering left it.
    if (GetClassRegistry() != nullptr)
        BindClassDependencyPairs(*GetClassRegistry());
}
