/*
 * Holds the one global capability record, sets its starting values, and derives from it a verdict
 * on the GPU and the deferred-path flags. The record is created on first access and later reset in
 * place, so references handed out earlier stay valid. The checks only read fields, so the device
 * data must be filled in before they run.
 */
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <cstdio>

#include "Runtime/core/EngineCallbacks.h"

GraphicsCaps::GraphicsCaps()
{
    renderTextureFormatSupported[7] = true;
    renderTextureFormatSupported[9] = true;
    for (bool& v : randomWriteFormatSupported)
        v = true;
    // The member initialisers have already zeroed these arrays; -1 keeps an unfilled entry
    // distinct from a count of 0.
    for (int32_t& v : colorSampleCounts)
        v = -1;
    for (int32_t& v : srgbColorSampleCounts)
        v = -1;
    for (int32_t& v : depthSampleCounts)
        v = -1;
}

void GraphicsCaps::ClearStrings()
{
    // Swapping with an empty temporary gives up the string's storage, whereas clear() may keep its
    // capacity.
    std::string().swap(gpuName);
    std::string().swap(gpuVendor);
    std::string().swap(apiVersionText);
    std::string().swap(apiFullVersionText);
    std::string().swap(driverVersionText);
}

namespace
{
std::string GraphicsCapsFormat(const char* format, const std::string& name, int32_t major, int32_t minor)
{
    char buffer[512];
    // Output beyond 511 characters is cut off. Formats that use only the name are fine, as surplus
    // arguments are ignored.
    std::snprintf(buffer, sizeof(buffer), format, name.c_str(), major, minor);
    return buffer;
}

GraphicsCaps* g_GraphicsCaps = nullptr;
} // namespace

std::string GraphicsCaps::CheckGpuRequirements(int32_t renderer, int32_t activeColorSpace) const
{
    const int32_t major = gles.contextMajorVersion;
    const int32_t minor = gles.contextMinorVersion;
    if (!srgbSupported && renderer != 4 && activeColorSpace == 1)
        return GraphicsCapsFormat("Your GPU (%s) or driver doesn't support linear rendering", gpuName, major, minor);
    if (renderer != 8 && renderer != 11 && renderer != 17)
        return std::string();
    // Packs the version into one number: 3.1 becomes 31 and passes v > 30, while 3.0 becomes 30
    // and fails.
    const int32_t v = major * 10 + minor;
    if (renderer == 17)
        return v >= 32 ? std::string()
                       : GraphicsCapsFormat(
                             "OpenGL 3.2 is required. Your GPU (%s) or OpenGL drivers only supports OpenGL %i.%i",
                             gpuName, major, minor);
    switch (gles.level)
    {
    case 3:
    case 4:
        return v > 30 ? std::string()
                      : GraphicsCapsFormat(
                            "OpenGL ES 3.1 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i",
                            gpuName, major, minor);
    case 1:
        return v > 19 ? std::string()
                      : GraphicsCapsFormat(
                            "OpenGL ES 2.0 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i",
                            gpuName, major, minor);
    case 2:
        if (v == 0)
            return GraphicsCapsFormat("Your GPU (%s) or driver doesn't support OpenGL ES 3", gpuName, major, minor);
        return v > 29 ? std::string()
                      : GraphicsCapsFormat(
                            "OpenGL ES 3.0 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i",
                            gpuName, major, minor);
    default:
        return std::string();
    }
}

void GraphicsCaps::UpdateDeferredSupport(int32_t physicalMemoryMB)
{
    // A size of 0 means unknown and passes; a known 449 MB fails.
    deferredLightingSupported =
        shaderLevel >= 30 && renderTextureFormatSupported[1] && (physicalMemoryMB >= 450 || physicalMemoryMB == 0);
    deferredShadingSupported = false;
    // The record is complete: settings derived from it (the lightmap and GI
    // output formats, instancing support) are made now.
    GetEngineCallbacks().GfxDeviceCreated.Invoke();
}

GraphicsCaps& GetGraphicsCaps()
{
    if (g_GraphicsCaps == nullptr)
        g_GraphicsCaps = new GraphicsCaps();
    return *g_GraphicsCaps;
}

void ResetGraphicsCaps()
{
    // Assigns over the existing object rather than replacing it, which also resets the nested gles
    // record.
    GetGraphicsCaps() = GraphicsCaps();
}

bool IsUnsupportedCompressedFormat(int32_t format)
{
    const bool compressed =
        (format >= 10 && format <= 12) || (format >= 24 && format <= 36) || (format >= 41 && format <= 59);
    // The range test comes first, so a code such as -1 or 100 never indexes the 64-entry array.
    return compressed && !GetGraphicsCaps().textureFormatSupported[format];
}
