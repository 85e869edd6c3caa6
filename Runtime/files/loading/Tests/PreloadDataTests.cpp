/*
 * Writes a PreloadData object to memory, reads the bytes into a second new object and compares
 * name, assets and dependencies.
 */
#include "Runtime/files/loading/PreloadData.h"

#include <gtest/gtest.h>

#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/objects/serialize/ObjectMemoryTransfer.h"

namespace
{
const TestClassRegistration s_RegisterPreloadData(&PreloadData::RegisterClass);

// Instance ID 0 is passed for source and copy alike, so neither is bound to a file as the objects
// of LoadingFileTest are.
PreloadData* NewPreloadData()
{
    EnsureObjectModelForTests();
    return static_cast<PreloadData*>(
        Object::Produce(PreloadData::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
}
} // namespace

TEST(PreloadDataTest, AssetsAndDependenciesSurviveARoundTrip)
{
    PreloadData* source = NewPreloadData();
    source->SetName("scene preload");
    // Zero and a negative ID are included to show that a zero entry keeps its slot, leaving three
    // assets, and that the sign survives.
    for (InstanceID id : {12, 0, -4})
        source->m_Assets.PushBack(PPtr<Object>(id));
    for (const char* name : {"levels.bundle", "shared"})
        source->m_Dependencies.PushBack(core::string(name, kMemString));

    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // ASSERT stops the test here, since reading back bytes of a failed write would prove nothing.
    ASSERT_TRUE(WriteObjectToMemory(*source, bytes, kTransferNoOptions));
    PreloadData* copy = NewPreloadData();
    ASSERT_TRUE(ReadObjectFromMemory(*copy, bytes, kTransferNoOptions));

    EXPECT_STREQ(copy->GetName(), "scene preload");
    ASSERT_EQ(copy->m_Assets.size(), 3u);
    EXPECT_EQ(copy->m_Assets[0].GetInstanceID(), 12);
    EXPECT_EQ(copy->m_Assets[1].GetInstanceID(), 0);
    EXPECT_EQ(copy->m_Assets[2].GetInstanceID(), -4);
    ASSERT_EQ(copy->m_Dependencies.size(), 2u);
    EXPECT_STREQ(copy->m_Dependencies[0].c_str(), "levels.bundle");
    EXPECT_STREQ(copy->m_Dependencies[1].c_str(), "shared");
    DestroyObject(copy);
    DestroyObject(source);
}
