#pragma once
// A program fixture shared by the variant-selection tests and their threaded
// run under ThreadSanitizer: a test device, fresh keyword registries, and
// programs made from keyword lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/shaders/ShaderProgram.h"
#include "Runtime/shaders/Tests/ShaderTestDevice.h"
#include "Runtime/shaders/Tests/ShadersTestSupport.h"

class ShaderProgramTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ResetShaderRegistriesForTests();
        SetCurrentGfxDevice(&m_Device);
    }
    void TearDown() override
    {
        for (ShaderLab::Program* program : m_Programs)
            program->UnrefAndDelete();
        SetCurrentGfxDevice(nullptr);
    }

    static KeywordBitSet Keywords(const std::vector<const char*>& names)
    {
        KeywordBitSet set;
        for (const char* name : names)
            set.Set(ShaderKeywordRegistry::Intern(name));
        return set;
    }
    // One variant per entry; its code is its keywords joined, "BAD" marks a
    // variant the device refuses.
    ShaderLab::Program* MakeProgram(const std::vector<std::vector<const char*>>& variants,
                                    const std::vector<bool>& refused = {})
    {
        auto* program = new ShaderLab::Program(static_cast<int32_t>(variants.size()), 2);
        m_Programs.push_back(program);
        for (size_t i = 0; i < variants.size(); ++i)
        {
            std::string code = "v" + std::to_string(i);
            if (i < refused.size() && refused[i])
                code += " BAD";
            program->AddSubProgram(new ShaderLab::SubProgram("Test", 4, reinterpret_cast<const uint8_t*>(code.data()),
                                                             code.size(), nullptr, Keywords(variants[i])));
        }
        return program;
    }
    static int32_t IndexOf(const ShaderLab::Program& program, const ShaderLab::SubProgram* chosen)
    {
        for (int32_t i = 0; i < program.GetVariantCount(); ++i)
        {
            if (program.GetVariant(i) == chosen)
                return i;
        }
        return -1;
    }

    ShaderTestDevice m_Device;
    std::vector<ShaderLab::Program*> m_Programs;
};
