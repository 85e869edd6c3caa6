/*
 * Builds serialized shader forms in memory and turns them into live Shader objects on a test
 * device. MakeVariant, MakePass and MakeSubShader nest into one another, Form wraps the result,
 * and NewShader copies it into a produced object and parses it. The fixture prepares registries,
 * capabilities, device and global pass state before a test and removes them afterwards, destroying
 * its objects while the device is still current.
 */
#pragma once
// Shaders built by hand for the runtime tests: passes of vertex and fragment
// variants on the test device, shaders parsed from a stored form, and the
// shader name map in its manager slot.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/memory/AllocationManager.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/shaders/RuntimeShader.h"
#include "Runtime/shaders/ScriptMapper.h"
#include "Runtime/shaders/SerializedShader.h"
#include "Runtime/shaders/Shader.h"
#include "Runtime/shaders/Tests/ShaderTestDevice.h"
#include "Runtime/shaders/Tests/ShadersTestSupport.h"

inline SerializedSubProgram MakeVariant(const char* code, const std::vector<const char*>& keywords = {})
{
    SerializedSubProgram variant;
    // Must match the one program kind that SetUp lists in the capabilities, which is also 4.
    variant.m_GpuProgramType = 4;
    // The code is stored without a terminating zero, so its size is exactly the text length: 6 for
    // "vertex".
    variant.m_ProgramCode.Resize(std::strlen(code));
    std::memcpy(variant.m_ProgramCode.begin(), code, std::strlen(code));
    for (const char* keyword : keywords)
        variant.m_KeywordSet.Set(ShaderKeywordRegistry::Intern(keyword));
    return variant;
}

// A normal pass with vertex and fragment programs; "" as light mode leaves
// the tag out. An unsupported pass blends with min, which the test device
// lacks.
inline SerializedPass MakePass(const char* lightMode, bool unsupported = false, const char* name = "")
{
    SerializedPass pass;
    pass.m_Type = kSerializedPassNormal;
    pass.m_State.m_Name = name;
    if (lightMode[0] != '\0')
        pass.m_State.m_Tags.tags[ShaderTagRegistry::FixedIDs().lightMode] = ShaderTagRegistry::Intern(lightMode);
    // The mask has to agree with the slots filled below: bits 1 and 2 for programs 1 and 2.
    pass.m_ProgramMask = (1u << 1) | (1u << 2);
    pass.m_Programs[1].m_SubPrograms.push_back(MakeVariant("vertex"));
    pass.m_Programs[2].m_SubPrograms.push_back(MakeVariant("fragment"));
    if (unsupported)
        pass.m_State.rtBlend[0].blendOp.val = 3.0f;
    return pass;
}

inline SerializedSubShader MakeSubShader(const std::vector<SerializedPass>& passes)
{
    SerializedSubShader sub;
    sub.m_Passes = passes;
    return sub;
}

class RuntimeShaderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        AllocationManagerInstance().EnsureMainThreadAllocators();
        EnsureObjectModelForTests();
        ResetShaderRegistriesForTests();
        // Capabilities are global, so they go back to defaults first and a change made by an
        // earlier test does not carry over.
        ResetGraphicsCaps();
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.gles.programKinds[0] = 4;
        caps.gles.programKindCount = 1;
        caps.deferredShadingSupported = true;
        caps.maxTextureUnits = 16;
        caps.activeTier = 1;
        caps.separateAlphaBlendSupported = true;
        SetCurrentGfxDevice(&m_Device);
        CreateGlobalPassApplyContext();
        Shader::ClearPendingFixups();
    }
    // Shaders go first, while device, pass context and mapper still exist.
    void TearDown() override
    {
        for (Object* object : m_Objects)
            DestroyObject(object);
        if (m_Mapper != nullptr)
        {
            // The slot is emptied before the mapper is destroyed, so the manager table does not
            // hold a dangling pointer.
            SetManagerInTable(kScriptMapperSlot, nullptr);
            DestroyObject(m_Mapper);
        }
        Shader::ClearPendingFixups();
        DestroyGlobalPassApplyContext();
        // m_Device is a member and dies with the fixture, so the global pointer to it has to be
        // dropped here.
        SetCurrentGfxDevice(nullptr);
        ResetGraphicsCaps();
    }

    // The form, the baked flag and the dependencies are all set before the shader is parsed. Fill
    // m_Dependencies before calling this; later additions do not reach a shader that already
    // exists.
    Shader* NewShader(const SerializedShader& form, bool baked = true)
    {
        auto* shader = static_cast<Shader*>(
            Object::Produce(Shader::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        // From here TearDown destroys the shader, so a test must not destroy it itself.
        m_Objects.push_back(shader);
        *shader->GetParsedForm() = form;
        shader->SetBaked(baked);
        for (Shader* dependency : m_Dependencies)
            shader->GetDependencies().PushBack(PPtr<Shader>(dependency));
        // As after a read: a shader on the default runtime parses again.
        shader->ForgetDefaultRuntime();
        shader->EnsureParsed();
        return shader;
    }
    static SerializedShader Form(const char* name, const std::vector<SerializedSubShader>& subs)
    {
        SerializedShader form;
        form.m_Name = name;
        form.m_SubShaders = subs;
        return form;
    }
    // Created on first use and put in its manager slot; later calls return the same object. Tests
    // that do not call it run with no mapper from this fixture.
    ScriptMapper* Mapper()
    {
        if (m_Mapper == nullptr)
        {
            m_Mapper = static_cast<ScriptMapper*>(
                Object::Produce(ScriptMapper::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
            SetManagerInTable(kScriptMapperSlot, m_Mapper);
        }
        return m_Mapper;
    }

    ShaderTestDevice m_Device;
    std::vector<Object*> m_Objects;
    // Not owned through this list: shaders made by NewShader are destroyed through m_Objects.
    std::vector<Shader*> m_Dependencies;
    ScriptMapper* m_Mapper = nullptr;
};
