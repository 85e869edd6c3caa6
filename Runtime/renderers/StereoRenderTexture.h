#pragma once
// StereoRenderTexture: the temporary target a camera borrows for stereo
// rendering, one texture shared by both eyes or one per eye, taken from the
// temporary render-texture pool and given back on Release (or destruction).
// Main thread only.
#include <cstdint>

struct RenderTextureSpec;
class RenderTexture;
class TempRenderTexturePool;

class StereoRenderTexture
{
public:
    StereoRenderTexture() = default;
    ~StereoRenderTexture();
    StereoRenderTexture(const StereoRenderTexture&) = delete;
    StereoRenderTexture& operator=(const StereoRenderTexture&) = delete;

    // A texture per eye when the description's stereo usage is 1, else one
    // shared texture. Refused (logged) when already allocated or when there
    // is no pool.
    void Allocate(const RenderTextureSpec& spec);
    // Refused (logged) when nothing is allocated.
    void Release();
    bool IsNull() const { return m_Left == nullptr; }
    bool IsAllocated() const { return m_Allocated; }
    // 0 left, 1 right; a shared texture answers for either eye.
    RenderTexture* GetEye(int32_t eye) const;

private:
    RenderTexture* m_Left = nullptr;
    RenderTexture* m_Right = nullptr;
    bool m_Allocated = false;
    // The pool the textures came from, so they go back to it.
    TempRenderTexturePool* m_Pool = nullptr;
};
