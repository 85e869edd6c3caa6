#pragma once
// Cubemap: a Texture2D whose store holds six square faces (images 0 to 5 in
// store order, each with its whole mip chain), uploaded to the device in one
// cube upload. Cubes always sample with clamped coordinates: the wrap mode is
// forced to clamp whenever the cube reaches the device. Main thread only, as
// Texture2D.
//
// Serialized form: Texture2D's, then m_SourceTextures (a "vector" of
// PPtr<Texture2D>, carried for the tools; nothing at run time reads it).
#include <vector>

#include "Runtime/graphics/Texture2D.h"

class Cubemap : public Texture2D
{
    VELTO_DECLARE_OBJECT_CLASS(Cubemap, Texture2D)
    VELTO_DECLARE_TRANSFERS()

    Cubemap(MemoryLabel label, ObjectCreationMode mode);
    ~Cubemap() override;

    int32_t GetElementCount() const override { return 6; }
    int32_t GetDimension() const override { return kTexDimCube; }
    void FillAsyncUploadRequest(AsyncUploadRequest& request, int32_t mipsToSkip) override;

    // The image count argument is ignored: a cube always has six.
    bool InitTexture(int32_t width, int32_t height, int32_t format, uint32_t flags, int32_t imageCount,
                     int32_t mipCount, void* nativeTexture = nullptr) override;
    // A store that is not six square faces is refused with an error: the
    // device reads six faces of the image size from it.
    void UploadTexture() override;
    void RebuildMipMap() override;

    std::vector<PPtr<Texture2D>>& GetSourceTextures() { return m_SourceTextures; }

private:
    std::vector<PPtr<Texture2D>> m_SourceTextures;
};
