#pragma once
// The lighting GPU tests' shaders: passes of test GLSL (both faces, always
// passing the depth test, no depth write unless given) written with the
// shader-asset writer and read back as the player reads a shader asset.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/graphics/ImageEncoders.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"
#include "Runtime/shaders/Shader.h"
#include "Tools/shaderwriter/ShaderAssetWriter.h"

// A pass that draws one solid colour through the object and view matrices.
inline std::string SolidColourGlsl(const std::array<float, 3>& colour)
{
    return "#ifdef VERTEX\n"
           "in vec4 _glesVertex;\n"
           "uniform highp mat4 velto_ObjectToWorld;\n"
           "uniform highp mat4 velto_MatrixVP;\n"
           "void main() { gl_Position = velto_MatrixVP * (velto_ObjectToWorld * vec4(_glesVertex.xyz, 1.0)); }\n"
           "#endif\n"
           "#ifdef FRAGMENT\n"
           "precision mediump float;\n"
           "out vec4 fragColour;\n"
           "void main() { fragColour = vec4(" +
           std::to_string(colour[0]) + ", " + std::to_string(colour[1]) + ", " + std::to_string(colour[2]) +
           ", 1.0); }\n"
           "#endif\n";
}

// The six sky passes' colours in the skybox's order: +z red, -z green, +x
// blue, -x yellow, +y magenta, -y cyan.
inline const std::array<float, 3> kSkyPassColours[6] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1},
                                                        {1, 1, 0}, {1, 0, 1}, {0, 1, 1}};

// Appends a pass of the GLSL to the description's last subshader (one is
// made when there is none) and answers it for further state.
inline SerializedPass& AddTestPass(ShaderAssetDescription& description, const char* glsl)
{
    if (description.shader.m_SubShaders.empty())
        description.shader.m_SubShaders.emplace_back();
    SerializedSubShader& sub = description.shader.m_SubShaders.back();
    SerializedPass& pass = sub.m_Passes.emplace_back();
    pass.m_State.culling.val = 0.0f;
    pass.m_State.zTest.val = 8.0f;
    pass.m_State.zWrite.val = 0.0f;
    ShaderAssetPassSource source;
    source.subShaderIndex = description.shader.m_SubShaders.size() - 1;
    source.passIndex = sub.m_Passes.size() - 1;
    source.glsl = glsl;
    source.variants = {{}};
    description.passes.push_back(source);
    return pass;
}

// The shader of the description, loaded; kept in assets for the tear-down.
inline Shader* ReadTestShader(ShaderAssetDescription& description, std::vector<Object*>& assets)
{
    dynamic_array<uint8_t> data;
    EXPECT_TRUE(WriteShaderAsset(description, data));
    auto* shader =
        static_cast<Shader*>(Object::Produce(Shader::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    assets.push_back(shader);
    EXPECT_TRUE(ReadWith<DirectBinaryRead>(data, [&](DirectBinaryRead& transfer) { shader->Transfer(transfer); }));
    shader->OnLoaded(0);
    return shader;
}

// With VELTO_GPU_CAPTURE_DIR set, a 64 x 64 frame goes to <dir>/<name>.png
// for a person to look at.
inline void WriteCaptureIfAsked(const std::vector<uint8_t>& frame, const char* name)
{
    const char* directory = std::getenv("VELTO_GPU_CAPTURE_DIR");
    if (directory == nullptr || frame.size() < static_cast<size_t>(64 * 64 * 4))
        return;
    const std::string path = std::string(directory) + "/" + name + ".png";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return;
    WritePNG(frame.data(), 64, 64, 64 * 4, TextureFormat::RGBA32, file,
             [](void* sink, const void* bytes, size_t count)
             { std::fwrite(bytes, 1, count, static_cast<FILE*>(sink)); });
    std::fclose(file);
}
