// A mesh's vertex format drawn through two device clients made and destroyed
// one after the other: each client's commands must reach its own device with
// that device's declaration, never with one of the first client's (freed with
// it). The clients stream commands without starting a render thread (this
// program is not one of the thread-checked ones); waiting for the commands
// runs them here.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/graphics/mesh/MeshVertexFormat.h"

namespace
{
RecordingGfxDevice* g_FormatClientDevice = nullptr;
GfxDevice* FormatClientCreator(int32_t, uint32_t)
{
    g_FormatClientDevice = new RecordingGfxDevice();
    return g_FormatClientDevice;
}

TEST(MeshVertexFormatClientTest, TwoClientsInTurnDrawWithTheirOwnDevicesDeclarations)
{
    ChannelInfo channels[kChannelCount] = {};
    channels[kChannelPosition] = {0, 0, 0, 3};
    channels[kChannelColor] = {0, 12, 2, 4};
    MeshVertexFormat* format = GetMeshVertexFormatManager().GetVertexFormat(channels);
    RegisterGfxDeviceCreator(kGfxRendererOpenGLES3x, &FormatClientCreator);
    for (int32_t round = 0; round < 2; ++round)
    {
        auto* client = static_cast<GfxDeviceClient*>(
            CreateClientDevice(kGfxRendererOpenGLES3x, kGfxCreateThreaded | kGfxCreateNoThread));
        ASSERT_NE(client, nullptr);
        RecordingGfxDevice* device = g_FormatClientDevice;
        VertexDeclaration* declaration =
            format->GetVertexDeclaration(*client, format->GetChannelMask(), nullptr, false);
        GfxBuffer* buffer = client->CreateBuffer(GfxBufferDesc{64, kGfxBufferVertex, 0, 0}, nullptr, 0);
        const VertexStream stream{buffer, 16};
        DrawRange range;
        range.vertexCount = 3;
        client->DrawBuffers(nullptr, &stream, 1, &range, 1, declaration, format->GetChannelMask());
        client->FinishCommands();
        ASSERT_EQ(device->m_Draws.size(), 1u) << "round " << round;
        const VertexChannelLayout layout =
            format->BuildDeclarationLayout(format->GetChannelMask(), nullptr, false, GetDeviceRequiredVertexChannels());
        EXPECT_EQ(device->m_Draws[0].declaration, device->GetDeclarationCache().GetVertexDeclaration(layout))
            << "round " << round;
        client->DeleteBuffer(buffer);
        delete client;
    }
    RegisterGfxDeviceCreator(kGfxRendererOpenGLES3x, nullptr);
    SetGfxThreadingMode(kGfxThreadingModeDirect);
}
} // namespace
