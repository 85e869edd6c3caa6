// The writer with the persistent manager mapping its references: references
// into other files become externals, and the manager reads them back as the
// same objects.
#include <gtest/gtest.h>

#include "Runtime/files/persistent/Tests/PersistentManagerTestSupport.h"
#include "Runtime/files/serialized/SerializedFile.h"
#include "Runtime/objects/NamedObject.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"
#include "Runtime/serialize/MemoryCacheReader.h"
#include "Tools/writer/PersistentManagerReferenceMapper.h"
#include "Tools/writer/SerializedFileWriter.h"

namespace
{
class WriterLinkAsset : public NamedObject
{
    VELTO_DECLARE_OBJECT_CLASS(WriterLinkAsset, NamedObject)
    VELTO_DECLARE_TRANSFERS()
    WriterLinkAsset(MemoryLabel label, ObjectCreationMode)
        : NamedObject(label)
    {
    }
    PPtr<Object> m_Own;
    PPtr<Object> m_Shared;
    PPtr<Object> m_Level;
};

template <typename TransferFunction>
void WriterLinkAsset::TransferFields(TransferFunction& transfer)
{
    TransferField(transfer, "m_Own", m_Own);
    TransferField(transfer, "m_Shared", m_Shared);
    TransferField(transfer, "m_Level", m_Level);
}

VELTO_IMPLEMENT_TRANSFERS(WriterLinkAsset)
} // namespace

VELTO_IMPLEMENT_OBJECT_CLASS(WriterLinkAsset, "WriterLinkAsset", "", 9402, kClassFlagsNone)

namespace
{
const TestClassRegistration s_RegisterWriterLinkAsset(&WriterLinkAsset::RegisterClass);

TEST_F(PersistentManagerTest, WriterMapsReferencesThroughTheManager)
{
    const InstanceID own = m_Manager->InstanceIDForPath("out.assets", 5);
    const InstanceID shared = m_Manager->InstanceIDForPath("Shared.Assets", 7);
    const InstanceID level = m_Manager->InstanceIDForPath("level0", 1);
    const int32_t outIndex = m_Manager->IndexForPath("out.assets", false);

    WriterLinkAsset* asset = static_cast<WriterLinkAsset*>(
        Object::Produce(WriterLinkAsset::GetClassInfoStatic(), own, kMemBaseObject, kCreateObjectDefault));
    asset->m_Own = PPtr<Object>(own);
    asset->m_Shared = PPtr<Object>(shared);
    asset->m_Level = PPtr<Object>(level);

    PersistentManagerReferenceMapper mapper(*m_Manager, outIndex);
    SerializedFileWriter writer{SerializedFileWriterSettings()};
    writer.SetReferenceMapper(&mapper);
    writer.AddObject(5, *asset);
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(writer.Write(bytes));
    // A second write lists the same externals, not twice as many.
    dynamic_array<uint8_t> again;
    ASSERT_TRUE(writer.Write(again));
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), std::vector<uint8_t>(again.begin(), again.end()));

    SerializedFile* file = new SerializedFile();
    ASSERT_EQ(0, file->OpenWithReader(new MemoryCacheReader(bytes), nullptr, 0, 0, -1));
    ASSERT_EQ(2u, file->GetExternals().size());
    EXPECT_STREQ("Shared.Assets", file->GetExternals()[0].m_PathName.c_str());
    EXPECT_STREQ("level0", file->GetExternals()[1].m_PathName.c_str());

    WriterLinkAsset* read = static_cast<WriterLinkAsset*>(
        Object::Produce(WriterLinkAsset::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    {
        RecursiveLockScope lock(m_Manager->GetManagerLock());
        m_Manager->SetFileBeingRead(outIndex);
        file->ReadObject(5, 0, false, nullptr, nullptr, *read);
        m_Manager->SetFileBeingRead(-1);
    }
    EXPECT_EQ(own, read->m_Own.GetInstanceID());
    EXPECT_EQ(shared, read->m_Shared.GetInstanceID());
    EXPECT_EQ(level, read->m_Level.GetInstanceID());
    file->Release();
    DestroyObject(read);
}
} // namespace
