#pragma once
// The GI GPU tests' scene: the GPU scene fixture with a script mapper that
// finds test shaders by name, a screen manager over the 64 × 64 test screen,
// temporary render textures, and quads whose real-time light-map UVs span
// the unit square.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/GfxDevice/GfxImageServices.h"
#include "Runtime/GfxDevice/opengles/Tests/GpuSceneTestSupport.h"
#include "Runtime/graphics/RenderTexture.h"
#include "Runtime/graphics/TempRenderTexturePool.h"
#include "Runtime/graphics/TextureModule.h"
#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/lighting/Tests/LightingGpuShaders.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/platform/ScreenManager.h"
#include "Runtime/renderers/MeshRenderer.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/ScriptMapper.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"
#include "Tools/shaderwriter/BuiltinShaderAssets.h"

// A pass of _Color through the object and view matrices.
inline const char* const kGISolidColourGlsl =
    "#ifdef VERTEX\n"
    "in vec4 _glesVertex;\n"
    "uniform highp mat4 velto_ObjectToWorld;\n"
    "uniform highp mat4 velto_MatrixVP;\n"
    "void main() { gl_Position = velto_MatrixVP * (velto_ObjectToWorld * _glesVertex); }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "precision mediump float;\n"
    "uniform vec4 _Color;\n"
    "out vec4 fragColour;\n"
    "void main() { fragColour = _Color; }\n"
    "#endif\n";

// A pass placing each vertex at its real-time light-map UV over the unit
// square (as Meta passes do) and writing one colour.
inline std::string UVPlacedColourGlsl(const std::array<float, 3>& colour)
{
    return "#ifdef VERTEX\n"
           "in vec4 _glesMultiTexCoord2;\n"
           "uniform highp vec4 velto_DynamicLightmapST;\n"
           "uniform highp mat4 velto_MatrixVP;\n"
           "void main() { gl_Position = velto_MatrixVP * vec4(_glesMultiTexCoord2.xy * velto_DynamicLightmapST.xy + "
           "velto_DynamicLightmapST.zw, 0.0, 1.0); }\n"
           "#endif\n"
           "#ifdef FRAGMENT\n"
           "precision mediump float;\n"
           "out vec4 fragColour;\n"
           "void main() { fragColour = vec4(" +
           std::to_string(colour[0]) + ", " + std::to_string(colour[1]) + ", " + std::to_string(colour[2]) +
           ", 1.0); }\n"
           "#endif\n";
}

class GIGpuSceneTest : public GpuSceneFixture
{
protected:
    void SetUp() override
    {
        GpuSceneFixture::SetUp();
        CreateRenderTextureSurfaceMap();
        CreateTempRenderTexturePool();
        InstallTextureImageServices();
        m_Gles.Device()->StoreBackBufferSurfaces(m_Gles.Color(), m_Gles.Depth());
        m_Mapper = static_cast<ScriptMapper*>(
            Object::Produce(ScriptMapper::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerInTable(kScriptMapperSlot, m_Mapper);
        EnsureTransformTestEnvironment();
        m_CreatedScreen = ScreenManagerInstance() == nullptr;
        if (m_CreatedScreen)
            CreateScreenManager();
    }
    void TearDown() override
    {
        SetManagerInTable(kScriptMapperSlot, nullptr);
        DestroyObject(m_Mapper);
        if (m_CreatedScreen)
            ReleaseScreenManager();
        SetGfxImageServices(GfxImageServices());
        DestroyTempRenderTexturePool();
        DestroyRenderTextureSurfaceMap();
        GpuSceneFixture::TearDown();
    }
    // A one-pass test shader the script mapper finds by its name.
    Shader* AddNamedShader(const char* name, const char* glsl,
                           const std::vector<std::pair<const char*, int32_t>>& properties)
    {
        ShaderAssetDescription description;
        description.name = name;
        for (const auto& [propertyName, type] : properties)
        {
            SerializedProperty& stored = description.shader.m_PropInfo.m_Props.emplace_back();
            stored.m_Name = stored.m_Description = propertyName;
            stored.m_Type = type;
        }
        AddTestPass(description, glsl);
        Shader* shader = ReadTestShader(description, m_Assets);
        m_Mapper->AddShader(shader, name);
        return shader;
    }
    // The shipped shader of that name, as the player reads it, found by name.
    Shader* AddBuiltinShader(const char* name)
    {
        for (BuiltinShaderAsset& asset : MakeBuiltinShaderAssets())
        {
            if (asset.description.name != name)
                continue;
            Shader* shader = ReadTestShader(asset.description, m_Assets);
            m_Mapper->AddShader(shader, name);
            return shader;
        }
        ADD_FAILURE() << "no built-in shader " << name;
        return nullptr;
    }
    // The unit quad with its real-time light-map UVs over the unit square.
    MeshRenderer& AddUVQuad(Material* material)
    {
        Mesh* mesh = ColouredQuad(ColorRGBA32{255, 255, 255, 255});
        const float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
        mesh->SetUV(2, uv, 2, 4);
        return AddMeshRenderer(mesh, material);
    }
    void ExpectNoGLError() { EXPECT_EQ(m_Gles.Device()->Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR)); }

    ScriptMapper* m_Mapper = nullptr;
    bool m_CreatedScreen = false;
};
