#include "Runtime/files/loading/Tests/LoadingTestSupport.h"

#include "Runtime/files/loading/PreloadData.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"

VELTO_IMPLEMENT_OBJECT_CLASS(LstTexture, "Texture", "", 27, kClassFlagsNone)
VELTO_IMPLEMENT_OBJECT_CLASS(LstMaterial, "Material", "", 21, kClassFlagsNone)
VELTO_IMPLEMENT_OBJECT_CLASS(LstSceneNode, "LstSceneNode", "", 9650, kClassFlagsNone)
VELTO_IMPLEMENT_OBJECT_CLASS(LstGlobalManager, "LstGlobalManager", "", 9651, kClassFlagsNone)

std::atomic<int> LstGlobalManager::s_Reads{0};
std::atomic<int> LstGateOperation::s_Destroyed{0};

namespace
{
// These constants exist for their constructors, which receive each RegisterClass function during
// static initialization, before a test body produces an object of the class.
const TestClassRegistration s_RegisterLstTexture(&LstTexture::RegisterClass);
const TestClassRegistration s_RegisterLstMaterial(&LstMaterial::RegisterClass);
const TestClassRegistration s_RegisterLstSceneNode(&LstSceneNode::RegisterClass);
const TestClassRegistration s_RegisterLstGlobalManager(&LstGlobalManager::RegisterClass);

void LstLoaded(const Object& object, int32_t mode)
{
    // The mode is part of the text: an object named wood loaded with mode 1 gives "loaded wood 1".
    LoadingRecorder::Add(std::string("loaded ") + object.GetName() + " " + std::to_string(mode));
}
} // namespace

LstTexture::LstTexture(MemoryLabel label, ObjectCreationMode)
    : NamedObject(label)
{
}
void LstTexture::OnLoaded(int32_t mode)
{
    LstLoaded(*this, mode);
}
template <typename TransferFunction>
void LstTexture::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
}
VELTO_IMPLEMENT_TRANSFERS(LstTexture)

LstMaterial::LstMaterial(MemoryLabel label, ObjectCreationMode)
    : NamedObject(label)
{
}
void LstMaterial::OnLoaded(int32_t mode)
{
    LstLoaded(*this, mode);
}
template <typename TransferFunction>
void LstMaterial::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    TransferField(transfer, "m_Texture", m_Texture);
}
VELTO_IMPLEMENT_TRANSFERS(LstMaterial)

LstSceneNode::LstSceneNode(MemoryLabel label, ObjectCreationMode)
    : NamedObject(label)
{
}
void LstSceneNode::OnLoaded(int32_t mode)
{
    LstLoaded(*this, mode);
}
template <typename TransferFunction>
void LstSceneNode::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    TransferField(transfer, "m_Ref", m_Ref, kMetaFlagStrongReference);
}
VELTO_IMPLEMENT_TRANSFERS(LstSceneNode)

LstGlobalManager::LstGlobalManager(MemoryLabel label, ObjectCreationMode)
    : GlobalGameManager(label)
{
}
void LstGlobalManager::OnLoaded(int32_t mode)
{
    // The object's name is left out here, so mode 1 gives "manager loaded 1".
    LoadingRecorder::Add("manager loaded " + std::to_string(mode));
}
template <typename TransferFunction>
void LstGlobalManager::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    // The transfer type is tested at compile time, so only the DirectBinaryRead instantiation
    // counts; transfers of other types leave s_Reads alone.
    if constexpr (std::is_same_v<TransferFunction, DirectBinaryRead>)
        s_Reads.fetch_add(1);
}
VELTO_IMPLEMENT_TRANSFERS(LstGlobalManager)
