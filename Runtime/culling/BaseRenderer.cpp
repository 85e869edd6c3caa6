/*
 * Starts a renderer with identity matrices and its first flags: the type in the low six bits,
 * shadow-casting mode 1, receive shadows on and motion-vector mode 1.
 */
#include "Runtime/culling/BaseRenderer.h"

BaseRenderer::BaseRenderer(int32_t type)
{
    m_Data.worldMatrix.MakeIdentity();
    m_Data.previousWorldMatrix.MakeIdentity();
    m_Data.settings.flags = (static_cast<uint32_t>(type) & kRendererTypeMask) | (1u << 6) | kRendererReceiveShadows |
                            (1u << kRendererMotionVectorShift);
}

BaseRenderer::~BaseRenderer() = default;
