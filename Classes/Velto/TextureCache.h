#pragma once
// Texture caches: a render target whose pixels the CPU can also reach (a pixel
// buffer in memory) and the GL texture made from it. On this platform a cache
// belongs to the main display's context; a cache texture keeps its pixel
// buffer's contents uploaded at creation. Main thread only.
#include <cstdint>

struct VeltoDisplaySurfaceBase;

void* CreateTextureCache();
void FlushTextureCache(void* cache);
void ReleaseTextureCache(void* cache);
// width x height BGRA pixels; null for a zero or oversized request.
void* CreatePixelBuffer(uint32_t width, uint32_t height);
void ReleasePixelBuffer(void* pixelBuffer);
// The buffer's width x height x 4 bytes, rows top to bottom; null for none.
uint8_t* PixelBufferBytes(void* pixelBuffer);
void* CreateTextureFromImage(void* cache, void* pixelBuffer, uint32_t width, uint32_t height);
void* CreateCacheTexture(void* cache, uint32_t width, uint32_t height, void** outPixelBuffer);
void ReleaseCacheTexture(void* texture);
// Linear filtering and clamp-to-edge wrapping on a GL cache texture, the
// previously bound 2D texture bound again afterwards (video frames).
void SetCacheTextureLinearClamp(void* texture);
uint32_t GetGLTextureFromCVTextureCache(void* texture);
void* GetMetalTextureFromCVTextureCache(void* texture);
uintptr_t TextureOfCacheTexture(void* texture);
// Releases a display surface's cache texture, pixel buffer and cache, and clears them.
void ReleaseSurfaceTextureCache(VeltoDisplaySurfaceBase* surface);
