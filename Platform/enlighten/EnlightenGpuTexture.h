#pragma once
// The GI kit's output-texture interfaces. The kit writes a system's solved
// output straight into CPU memory the engine hands it through an updater;
// the engine uploads the textures itself, so the notifications are hints the
// engine may ignore. Objects are released through Release, never deleted.
#include <cstdint>

namespace Enlighten
{
// Kit texture formats of solved output.
enum GpuTextureFormat : int32_t
{
    kGpuTextureFormatRGBA8 = 3,
    kGpuTextureFormatRGB9E5 = 11,
};

class IGpuTextureUpdater
{
public:
    virtual void Release() = 0;
    virtual ~IGpuTextureUpdater() = default;
    // Where the kit writes the first texel, and the bytes between rows.
    virtual void* GetTextureMemory() = 0;
    virtual int32_t GetRowPitch() const = 0;
    // Texels the updater still has to send to the device (0 when the engine
    // uploads on its own).
    virtual int32_t GetPendingTexelCount() const = 0;
    virtual bool IsReady() const = 0;
    virtual void OnBeginUpdate() = 0;
    virtual void OnEndUpdate() = 0;
    virtual void OnCommit() = 0;
    virtual void OnDiscard() = 0;
    virtual bool HasFormat(int32_t format) const = 0;
};

class IGpuTexture
{
public:
    virtual void Release() = 0;
    virtual ~IGpuTexture() = default;
    virtual IGpuTextureUpdater* GetTextureUpdater() = 0;
};
} // namespace Enlighten
