#include "Runtime/graphics/TextureModule.h"

#include "Runtime/graphics/AsyncUploadQueue.h"
#include "Runtime/graphics/Texture2D.h"

void RegisterTextureModule()
{
    Texture::RegisterClass();
    Texture2D::RegisterClass();
    InstallAsyncUploadQueueHooks();
}
