#pragma once
// The lighting GPU tests' shaders: passes of test GLSL (both faces, always
// passing the depth test, no depth write unless given) written with the
// shader-asset writer and read back as the player reads a shader asset.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/serialize/Tests/TransferTestSupport.h"
#include "Runtime/shaders/Shader.h"
#include "Tools/shaderwriter/ShaderAssetWriter.h"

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
