#pragma once
// A recording device whose GPU programs are made by the test: a source that
// contains "BAD" gives a program the device refuses; every program reads
// "_MainTex" and the vertex channels 0 and 2.
#include <atomic>
#include <mutex>
#include <string>

#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"

class ShaderTestDevice : public RecordingGfxDevice
{
public:
    ShaderTestDevice() { SetRenderer(kGfxRendererOpenGLES3x); }

    GpuProgram* CreateGpuProgram(int32_t type, const char* source, GpuProgramCreateOutput* output) override
    {
        auto* program = new GpuProgram();
        program->m_ProgramKind = type;
        const std::string text = source != nullptr ? source : "";
        if (text.find("BAD") != std::string::npos)
        {
            program->m_NotSupported = true;
            ++m_CreatedRefused;
        }
        if (output != nullptr)
        {
            if (output->parameters != nullptr)
                output->parameters->AddTextureParameter("_MainTex", 0, 0, 2);
            // An instanced variant: four object-to-world matrices, LOD fades
            // and an instanced "_InstTint" per draw.
            if (output->parameters != nullptr && text.find("INSTANCED") != std::string::npos)
            {
                const int32_t buffer = output->parameters->AddConstantBuffer("VeltoInstancing_Test", 0, 0, 1);
                output->parameters->AddMatrixParameter("velto_ObjectToWorldArray", 0, 4, 0, 4, 4, buffer, 0, nullptr);
                output->parameters->AddValueParameter("_InstTint", 0, 4, 0, 4, buffer, nullptr);
                output->parameters->AddValueParameter("velto_LODFadeArray", 0, 4, 0, 1, buffer, nullptr);
            }
            if (output->usedNames != nullptr)
                output->usedNames->push_back(FastPropertyName("_MainTex").index);
            output->channelMask = 5;
        }
        {
            std::lock_guard<std::mutex> lock(m_SourceMutex);
            m_LastSource = text;
        }
        ++m_Created;
        return program;
    }

    std::atomic<size_t> m_Created{0};
    std::atomic<size_t> m_CreatedRefused{0};
    std::mutex m_SourceMutex;
    std::string m_LastSource;
};
