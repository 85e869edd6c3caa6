/*
 * Creates and frees the updater in kit allocator memory; it only records the address, pitch and
 * size of an output region.
 */
#include "Runtime/GI/Enlighten/VeltoGPUTextureUpdater.h"

#include <new>

#include "Platform/enlighten/GeoKit.h"

VeltoGPUTextureUpdater* VeltoGPUTextureUpdater::Create(int32_t kitFormat, int32_t rowPitch, int32_t width,
                                                       int32_t height, void* textureMemory, int32_t colorSpace,
                                                       int32_t outputIndex)
{
    void* memory = GEO_ALIGNED_MALLOC(sizeof(VeltoGPUTextureUpdater), 16, "VeltoGPUTextureUpdater");
    if (memory == nullptr)
        return nullptr;
    auto* updater = new (memory) VeltoGPUTextureUpdater();
    updater->m_KitFormat = kitFormat;
    updater->m_RowPitch = rowPitch;
    updater->m_Width = width;
    updater->m_Height = height;
    // The pixels are borrowed: Release frees the updater alone, so the memory has to outlive any
    // use of this address.
    updater->m_TextureMemory = textureMemory;
    updater->m_ColorSpace = colorSpace;
    updater->m_OutputIndex = outputIndex;
    return updater;
}

void VeltoGPUTextureUpdater::Release()
{
    // Memory from the kit allocator cannot go through delete, so the destructor runs by hand
    // before the free.
    this->~VeltoGPUTextureUpdater();
    GEO_FREE(this, "VeltoGPUTextureUpdater");
}
