// A mesh built by script code and drawn end to end: the script side fills a
// one-triangle mesh through the mesh natives, hands it to a mesh filter, gives
// the renderer a material and sets its colour by property ID; the forward
// loop draws it on Mesa's llvmpipe and the frame is read back.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "Runtime/GfxDevice/opengles/Tests/GpuSceneTestSupport.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/renderers/MeshRenderer.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"
#include "Runtime/shaders/Shader.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"
#include "Scripts/VeltoEngine/Material.h"
#include "Scripts/VeltoEngine/Mesh.h"
#include "Scripts/VeltoEngine/Renderer.h"
#include "Tools/shaderwriter/BuiltinShaderAssets.h"
#include "Tools/shaderwriter/ShaderAssetWriter.h"
#include "artifacts/generated/common/runtime/Tests/IcallTestSupport.h"

namespace
{
class ScriptMeshGpuTest : public GpuSceneFixture
{
protected:
    void SetUp() override
    {
        GpuSceneFixture::SetUp();
        EnsureIcallWorld();
    }

    // The content builder's "unlit-colour" shader: _Color on every pixel.
    Shader* UnlitColourShader()
    {
        ShaderAssetDescription description;
        EXPECT_TRUE(MakeContentShaderAsset("unlit-colour", description));
        dynamic_array<uint8_t> data;
        EXPECT_TRUE(WriteShaderAsset(description, data));
        auto* shader = static_cast<Shader*>(
            Object::Produce(Shader::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Assets.push_back(shader);
        EXPECT_TRUE(ReadWith<DirectBinaryRead>(data, [&](DirectBinaryRead& transfer) { shader->Transfer(transfer); }));
        shader->OnLoaded(0);
        return shader;
    }
};

template <typename T>
Ref<T> ScriptSide(Object* object)
{
    return Ref<T>(static_cast<T*>(ScriptWrapperOf(object)));
}

TEST_F(ScriptMeshGpuTest, AScriptBuiltTriangleShowsTheColourItsScriptSet)
{
    OrthographicCamera(0.5f, ColorRGBAf{0.0f, 0.0f, 0.5f, 1.0f});
    GameObject* object = NewTransformObject("Triangle");
    auto* filter = NewTestObject<MeshFilter>();
    object->AddComponentInternal(filter);
    auto* renderer = NewTestObject<MeshRenderer>();
    object->AddComponentInternal(renderer);

    // All of it through the script side: the vertices and triangle go in
    // through the channel and triangle natives.
    Ref<VeltoEngine::Mesh> mesh = New<VeltoEngine::Mesh>();
    Ref<Array<VeltoEngine::Vector3>> vertices = Array<VeltoEngine::Vector3>::New(3);
    (*vertices)[0] = VeltoEngine::Vector3(-0.4f, -0.4f, 0.0f);
    (*vertices)[1] = VeltoEngine::Vector3(0.0f, 0.4f, 0.0f);
    (*vertices)[2] = VeltoEngine::Vector3(0.4f, -0.4f, 0.0f);
    mesh->set_vertices(vertices);
    Ref<Array<int32_t>> triangle = Array<int32_t>::New(3);
    (*triangle)[0] = 0;
    (*triangle)[1] = 1;
    (*triangle)[2] = 2;
    mesh->set_triangles(triangle);
    ScriptSide<VeltoEngine::MeshFilter>(filter)->set_mesh(mesh);

    Ref<VeltoEngine::Material> material =
        New<VeltoEngine::Material>(ScriptSide<VeltoEngine::Shader>(UnlitColourShader()));
    const int32_t colour = VeltoEngine::Shader::PropertyToID(System::String::New("_Color"));
    material->SetColor(colour, VeltoEngine::Color(1.0f, 0.0f, 0.0f, 1.0f));
    ScriptSide<VeltoEngine::MeshRenderer>(renderer)->set_material(material);

    const std::vector<uint8_t> frame = RenderFrame();
    const int32_t centre = PixelAt(0.0f, 0.5f);
    EXPECT_EQ(Texel(frame, centre, PixelAt(-0.1f, 0.5f)), (std::array<int, 4>{255, 0, 0, 255}));
    // Above the apex and beside the base: the clear colour.
    EXPECT_EQ(Texel(frame, centre, PixelAt(0.45f, 0.5f)), (std::array<int, 4>{0, 0, 128, 255}));
    EXPECT_EQ(Texel(frame, PixelAt(-0.45f, 0.5f), PixelAt(-0.3f, 0.5f)), (std::array<int, 4>{0, 0, 128, 255}));
}
} // namespace
