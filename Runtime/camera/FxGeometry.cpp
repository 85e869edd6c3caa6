/*
 * Sets up the device state, vertex declaration and material that view-space effect geometry needs
 * for a draw. A caller holds an FxViewSpaceDrawScope around its DrawFxChunk calls, because the
 * vertices carry no object or camera transform of their own. The colour and material helpers keep
 * no state here: the material's instance ID lives with the caller.
 */
#include "Runtime/camera/FxGeometry.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/camera/GraphicsSettings.h"
#include "Runtime/graphics/mesh/MeshVertexFormat.h"
#include "Runtime/graphics/mesh/VertexData.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/Shader.h"

// The initializers copy both matrices before the body overwrites them on the device, so the
// destructor can put back what the caller had set. Scopes may nest if they end in reverse order.
FxViewSpaceDrawScope::FxViewSpaceDrawScope(GfxDevice& device)
    : m_Device(device)
    , m_View(device.GetViewMatrix())
    , m_World(device.GetWorldMatrix())
{
    Matrix4x4f identity;
    identity.MakeIdentity();
    m_Device.StoreViewTransform(identity);
    m_Device.StoreWorldTransform(identity);
    m_Device.UpdateViewProjectionMatrices();
}

FxViewSpaceDrawScope::~FxViewSpaceDrawScope()
{
    m_Device.StoreViewTransform(m_View);
    m_Device.StoreWorldTransform(m_World);
    m_Device.UpdateViewProjectionMatrices();
}

void DrawFxChunk(GfxDevice& device, const DynamicVBOChunkHandle& chunk, uint32_t channels,
                 const DynamicVBODrawRange& range)
{
    ChannelInfo layout[kChannelCount];
    BuildDefaultChannelLayout(kFxVertexChannels, kDefaultChannelFormats, layout);
    MeshVertexFormat* format = GetMeshVertexFormatManager().GetVertexFormat(layout);
    // A missing vertex format does not stop the draw; DrawChunk then receives a null declaration.
    VertexDeclaration* declaration =
        format != nullptr ? format->GetVertexDeclaration(device, channels, nullptr, false) : nullptr;
    GfxDevice::DynamicVBOInstance(device).DrawChunk(chunk, channels, kFxVertexChannels, declaration, &range, 1);
}

uint8_t SRGBByteToLinearByte(uint8_t value)
{
    // Adding 0.5 before the cast rounds to the nearest byte: a linear 0.5 gives 127.5 + 0.5 = 128,
    // and 1.0 gives 255.5, which truncates to 255.
    const float linear = GammaToLinearChannel(float(value) / 255.0f);
    return static_cast<uint8_t>(linear * 255.0f + 0.5f);
}

Material* GetBuiltinFeatureMaterial(const BuiltinShaderSettings& setting, int32_t& materialID, int32_t minimumPasses)
{
    if (setting.m_Shader.ResolveChecked() == nullptr)
        return nullptr;
    Material* slot = materialID != 0 ? ObjectCast<Material>(ResolveInstanceID(materialID)) : nullptr;
    Material* material = GetBuiltinShaderMaterial(setting, slot, minimumPasses);
    // The ID is written back from slot on success and failure alike, so it becomes 0 when slot is
    // null after the call.
    materialID = slot != nullptr ? slot->GetInstanceID() : 0;
    return material;
}
