/*
 * Borrows one or two temporary textures from the pool and returns them to that same pool. Allocate
 * and Release must alternate; m_Allocated enforces this, and a call out of turn is logged and
 * changes nothing.
 */
#include "Runtime/renderers/StereoRenderTexture.h"

#include "Runtime/core/EngineLog.h"
#include "Runtime/graphics/TempRenderTexturePool.h"

StereoRenderTexture::~StereoRenderTexture()
{
    // Checked here because Release logs an error when nothing is allocated.
    if (m_Allocated)
        Release();
}

void StereoRenderTexture::Allocate(const RenderTextureSpec& spec)
{
    if (m_Allocated)
    {
        VELTO_LOG_ERROR("StereoRenderTexture already allocated.");
        return;
    }
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    if (pool == nullptr)
    {
        VELTO_LOG_ERROR("StereoRenderTexture: there is no temporary render-texture pool.");
        return;
    }
    m_Allocated = true;
    m_Pool = pool;
    RenderTextureSpec request = spec;
    m_Left = pool->GetTemporary(request);
    if (spec.stereoUsage == 1)
    {
        // Copied afresh, so the second eye is requested with the caller's own description.
        request = spec;
        m_Right = pool->GetTemporary(request);
    }
    else
    {
        m_Right = nullptr;
    }
}

void StereoRenderTexture::Release()
{
    if (!m_Allocated)
    {
        VELTO_LOG_ERROR("Can't release a temp StereoRenderTexture that is not allocated.");
        return;
    }
    // The pool may have gone (and destroyed its textures) since Allocate.
    if (m_Pool != nullptr && m_Pool == GetTempRenderTexturePool())
    {
        m_Pool->ReleaseTemporary(m_Left);
        if (m_Right != nullptr)
            m_Pool->ReleaseTemporary(m_Right);
    }
    m_Allocated = false;
    m_Left = nullptr;
    m_Right = nullptr;
    m_Pool = nullptr;
}

RenderTexture* StereoRenderTexture::GetEye(int32_t eye) const
{
    // No right texture means that both eyes share the left one. Otherwise any value but 0 selects
    // the right.
    if (m_Right == nullptr)
        return m_Left;
    return eye == 0 ? m_Left : m_Right;
}
