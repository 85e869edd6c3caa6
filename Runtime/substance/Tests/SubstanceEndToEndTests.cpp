// A procedural material end to end, headless: the package asset, the
// material and its two textures written by the serialized-file writer, then
// loaded through the persistent manager with the real reader; loading the
// material queues its link, the worker links and generates, and the main
// thread's updates give the textures their pixels.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/files/cache/AsyncReadManager.h"
#include "Runtime/files/persistent/PersistentManager.h"
#include "Runtime/files/persistent/SerializedFileOpener.h"
#include "Runtime/files/vfs/Tests/VfsTestSupport.h"
#include "Runtime/substance/Tests/SubstanceTestSupport.h"
#include "Tools/writer/PersistentManagerReferenceMapper.h"
#include "Tools/writer/SerializedFileWriter.h"

namespace
{
// Adds a virtual file system root, a persistent manager and asynchronous reading to the substance
// fixture, so that objects can be loaded from a file on disk.
class SubstanceEndToEndTest : public SubstanceTest
{
protected:
    void SetUp() override
    {
        AllocationManagerInstance().EnsureMainThreadAllocators();
        CreateFileSystemRoot();
        SubstanceTest::SetUp();
        m_Manager = CreatePersistentManager();
        AsyncReadManager::Initialize();
        m_Manager->SetFileOpener(&OpenSerializedFileForManager);
    }
    void TearDown() override
    {
        // The substance side ends first, while the persistent manager is still there, and pending
        // objects are finished before the manager is destroyed.
        SubstanceTest::TearDown();
        m_Manager->FinishPendingObjects();
        DestroyPersistentManager();
    }
    TempFolder m_Temp;
    PersistentManager* m_Manager = nullptr;
};

TEST_F(SubstanceEndToEndTest, AMaterialReadFromAWrittenFileGeneratesItsTexturesOnTheWorker)
{
    const std::string path = m_Temp.Join("materials.assets");
    // Makes an object under the instance ID that the manager assigns to this path and path ID. The
    // writer can then find it by path ID, and the same instance ID leads to the file once the
    // object is gone.
    const auto make = [&](const RuntimeClassInfo* classInfo, int64_t pathID)
    {
        Object* object = Object::Produce(classInfo, m_Manager->InstanceIDForPath(path.c_str(), pathID), kMemBaseObject,
                                         kCreateObjectDefault);
        object->Reset();
        return object;
    };
    auto* archive = static_cast<SubstanceArchive*>(make(SubstanceArchive::GetClassInfoStatic(), 1));
    auto* material = static_cast<ProceduralMaterial*>(make(ProceduralMaterial::GetClassInfoStatic(), 2));
    auto* diffuse = static_cast<ProceduralTexture*>(make(ProceduralTexture::GetClassInfoStatic(), 3));
    auto* normal = static_cast<ProceduralTexture*>(make(ProceduralTexture::GetClassInfoStatic(), 4));
    archive->SetName("Package");
    archive->SetPackageBytes(TestPackageBytes());
    material->SetName("Stone");
    material->m_SubstancePackage = PPtr<SubstanceArchive>(archive->GetInstanceID());
    uint32_t uid = 10;
    for (ProceduralTexture* texture : {diffuse, normal})
    {
        texture->SetName(uid == 10 ? "Stone_Diffuse" : "Stone_Normal");
        // The increment comes after the name was chosen, so the textures get UIDs 10 and 11, the
        // outputs that the inputs below list as altered.
        texture->Output().storedUID = uid++;
        texture->Output().format = 1;
        texture->Output().mipmaps = 1;
        texture->m_SubstanceMaterial = PPtr<ProceduralMaterial>(material->GetInstanceID());
        material->m_Textures.push_back(PPtr<ProceduralTexture>(texture->GetInstanceID()));
    }
    ProceduralMaterialData& data = material->Data();
    data.loadingBehavior = 1;
    data.inputs.push_back(TestInput("$time", 0, 0, 1, {10}));
    data.inputs.push_back(TestInput("$outputsize", 8, 1, 2, {10, 11}));
    // Sizes are stored as powers of two: 1 << 5 is 32, the width expected at the end.
    data.inputs.back().value.scalar[0] = data.inputs.back().value.scalar[1] = 5; // 32 x 32

    // Lets the writer turn references between the four objects, held as instance IDs, into
    // references that are valid in the file.
    PersistentManagerReferenceMapper mapper(*m_Manager, m_Manager->IndexForPath(path.c_str(), true));
    SerializedFileWriter writer{SerializedFileWriterSettings()};
    writer.SetReferenceMapper(&mapper);
    for (int64_t pathID = 1; pathID <= 4; ++pathID)
        ASSERT_TRUE(
            writer.AddObject(pathID, *FindInstanceIDInMemory(m_Manager->InstanceIDForPath(path.c_str(), pathID))));
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(writer.Write(bytes));
    // The length is passed explicitly because the serialized bytes contain zeros, which would
    // otherwise end the string early.
    WriteTextFile(path, std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    // The IDs are copied now because the pointers are dangling after the loop below.
    const InstanceID materialID = material->GetInstanceID();
    const InstanceID textureIDs[2] = {diffuse->GetInstanceID(), normal->GetInstanceID()};
    // With the objects gone from memory, resolving the material's ID has to read the file instead
    // of finding the originals.
    for (Object* object : {static_cast<Object*>(material), static_cast<Object*>(diffuse), static_cast<Object*>(normal),
                           static_cast<Object*>(archive)})
        DestroyObject(object);

    auto* loaded = ObjectCast<ProceduralMaterial>(ResolveInstanceID(materialID));
    ASSERT_NE(loaded, nullptr);
    m_Objects.push_back(materialID);
    EXPECT_FALSE(loaded->IsBroken());
    // The prototype name was never set before writing; an empty one takes the object's own name
    // during the transfer.
    EXPECT_EQ(loaded->Data().prototypeName, "Stone");
    // The load has queued its request, but no update has run yet, so it is still unanswered.
    EXPECT_EQ(loaded->OutstandingRequests(), 1);
    m_System->WaitForCompletion();
    for (int i = 0; i < 2; ++i)
    {
        // Looks in memory without loading, which shows that loading the material already brought
        // its textures in.
        auto* texture = ObjectCast<ProceduralTexture>(FindInstanceIDInMemory(textureIDs[i]));
        ASSERT_NE(texture, nullptr);
        m_Objects.push_back(textureIDs[i]);
        EXPECT_EQ(texture->Output().uploadState, ProceduralTexture::kUploadGenerated) << i;
        EXPECT_EQ(texture->GetDataWidth(), 32);
        EXPECT_EQ(texture->GetOwnerMaterial(), materialID);
    }
    m_Objects.push_back(loaded->m_SubstancePackage.GetInstanceID());
    EXPECT_EQ(loaded->OutstandingRequests(), 0);
    EXPECT_FALSE(m_System->HasPendingWork());
}
} // namespace
