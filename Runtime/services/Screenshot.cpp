/*
 * Takes a screenshot from request to PNG in separate steps, so that the slow encoding and writing
 * stay off the main thread. A request only fills a static pending record; the capture empties it,
 * obtains an RGBA image through the graphics service slot and passes that image to a writer
 * thread. Larger pictures are put together from several renders of the frame. One static thread
 * object serves all captures, so every start is preceded by a join, and the cleanup joins before
 * deleting it. The pending record has no lock and must stay on the main thread.
 */
#include "Runtime/services/Screenshot.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Strings/PathUtilities.h"
#include "Runtime/core/Threads/EngineThread.h"
#include "Runtime/core/Utilities/AtomicFileWrite.h"
#include "Runtime/core/Utilities/RuntimeInitialize.h"
#include "Runtime/files/vfs/FileUtilities.h"
#include "Runtime/graphics/Image.h"
#include "Runtime/graphics/ImageEncoders.h"
#include "Runtime/math/Matrix4x4.h"
#include "Runtime/memory/MemoryManager.h"
#include "Runtime/platform/ShellInterface.h"

namespace
{
// With a 0 × 0 screen ScreenshotNewImage refuses the size, so a capture ends as a logged failure
// before any other method here is reached.
class NullScreenshotGraphics final : public IScreenshotGraphicsService
{
public:
    void ScreenSize(int32_t& width, int32_t& height) override
    {
        width = 0;
        height = 0;
        LogServiceSkippedOnce("Screenshot: no screenshot graphics service, capture skipped");
    }
    bool ReadBackBuffer(ImageBuffer&, int32_t, int32_t, int32_t, int32_t) override { return false; }
    InstanceID GetActiveRenderTarget() override { return 0; }
    void SetActiveRenderTarget(InstanceID) override {}
    void CollectCameras(dynamic_array<InstanceID>&) override {}
    bool GetCameraViewport(InstanceID, float[4]) override { return false; }
    void SetCameraViewport(InstanceID, const float[4]) override {}
    bool ResetCameraProjection(InstanceID, float*, float*, Matrix4x4f*, bool*) override { return false; }
    void SetCameraProjection(InstanceID, const Matrix4x4f&) override {}
    void GetAnisotropyLimits(int32_t& minimum, int32_t& maximum) override
    {
        minimum = 0;
        maximum = 0;
    }
    void SetAnisotropyLimits(int32_t, int32_t) override {}
    void CollectTextures(dynamic_array<InstanceID>&) override {}
    bool GetTextureBias(InstanceID, float&, int32_t&, int32_t&) override { return false; }
    void SetTextureBias(InstanceID, float) override {}
    void RenderPass() override {}
};
NullScreenshotGraphics s_NullScreenshotGraphics;
// Defined after the null object it refers to; statics in one file are initialized in order of
// definition.
OwnerServiceSlot<IScreenshotGraphicsService> s_ScreenshotGraphicsSlot("ScreenshotGraphics", s_NullScreenshotGraphics);

struct ScreenshotPending
{
    // The only sign that a request exists: path and factor keep their old values after a capture
    // has cleared it.
    bool pending = false;
    core::string path;
    // 0 and 1 both mean a plain read-back at screen size.
    int32_t factor = 0;
};
ScreenshotPending s_ScreenshotRequest;

// What the writer thread owns from its start until it frees it. The image and
// the record are freed on the writer thread, so they are not taken from the
// main thread's temporary allocator.
struct ScreenshotWriterRecord
{
    core::string path;
    ImageBuffer* image = nullptr;
};

// Created by the first capture and kept for later ones, so a non-null pointer does not mean that a
// writer is running.
EngineThread* s_ScreenshotWriter = nullptr;
// True from a start until its join; tells whether a join is still owed. Main thread only.
bool s_ScreenshotWriterStarted = false;

// Images whose pixel bytes would not fit a signed 32-bit count are refused
// before any allocation is tried.
constexpr int64_t kScreenshotMaxImageBytes = int64_t{0x7fffffff};

void ScreenshotLogCaptureFailure()
{
    EngineLogFormat(__FILE__, __LINE__, kLogModeError, "Failed to capture screen shot");
}

void ScreenshotLogStoreFailure(const char* path)
{
    EngineLogFormat(__FILE__, __LINE__, kLogModeError, "Failed to store screen shot (%s)", path);
}

// A name stays inside the Documents folder: not empty, no NUL, no leading "/",
// no ".." component.
bool ScreenshotNameIsSafe(const core::string& name)
{
    // A length that differs from strlen reveals an embedded NUL, at which C file functions would
    // cut the path short.
    if (name.empty() || std::strlen(name.c_str()) != name.size() || name[0] == '/')
        return false;
    size_t start = 0;
    // Checks one component per turn. "a/../b" is refused at its second component, while "a..b" is
    // a single four-character component and passes. The length test comes before the two
    // characters are read, so an empty component after a trailing "/" reads nothing out of range.
    while (start <= name.size())
    {
        size_t end = start;
        while (end < name.size() && name[end] != '/')
            ++end;
        if (end - start == 2 && name[start] == '.' && name[start + 1] == '.')
            return false;
        start = end + 1;
    }
    return true;
}

bool ScreenshotReadBack(ImageBuffer& image, int32_t width, int32_t height)
{
    return ScreenshotGraphicsServiceSlot().Get().ReadBackBuffer(image, 0, 0, width, height);
}

// An image of that size in RGBA32, or null when it is too large to allocate.
ImageBuffer* ScreenshotNewImage(int64_t width, int64_t height)
{
    // Computed in 64 bits, at 4 bytes per pixel. A 2048 × 1536 screen at factor 8 needs
    // 805,306,368 bytes and passes; at factor 16 it needs 3,221,225,472 and is refused. Passing
    // also means that each side fits the 32-bit casts below.
    if (width <= 0 || height <= 0 || width * height * 4 > kScreenshotMaxImageBytes)
        return nullptr;
    auto* image = VELTO_NEW(ImageBuffer, kMemDefault, static_cast<int32_t>(width), static_cast<int32_t>(height),
                            TextureFormat::RGBA32);
    // The object can exist without its pixels; it is freed here so that callers have only null to
    // test for.
    if (image->GetData() == nullptr)
    {
        VELTO_DELETE(image, kMemDefault);
        return nullptr;
    }
    return image;
}

// Accepts null, so failure paths need no check. The memory label must match the one in
// ScreenshotNewImage.
void ScreenshotDeleteImage(ImageBuffer* image)
{
    if (image != nullptr)
        VELTO_DELETE(image, kMemDefault);
}

// Owns the record and its image and frees both on every path, since nothing else still holds them
// once the thread has started.
void* ScreenshotWriterThread(void* userData)
{
    auto* record = static_cast<ScreenshotWriterRecord*>(userData);
    // The copy drops alpha, so the picture is opaque. While both images live, memory use is 7
    // bytes per pixel instead of 4.
    ImageBuffer rgb(record->image->GetWidth(), record->image->GetHeight(), TextureFormat::RGB24);
    bool written = false;
    if (rgb.GetData() != nullptr)
    {
        BlitImage(rgb, *record->image, BlitMode::Copy);
        std::vector<uint8_t> bytes;
        // Replaced whole or not at all: a crash leaves the previous picture
        // or the new one under the player's name, never a torn file.
        written =
            EncodeImageToPNG(rgb, bytes) && WriteFileAtomically(record->path.c_str(), bytes.data(), bytes.size(), 0644);
    }
    // Covers a failed allocation, encoding or write alike. It has to come before the record is
    // deleted, because the message uses its path.
    if (!written)
        ScreenshotLogStoreFailure(record->path.c_str());
    ScreenshotDeleteImage(record->image);
    VELTO_DELETE(record, kMemDefault);
    return nullptr;
}

// Takes ownership of the image. The join blocks the caller until the previous picture is finished,
// and it has to come first because the same thread object is started again.
void ScreenshotStartWriter(const core::string& path, ImageBuffer* image)
{
    ScreenshotManager::JoinScreenshotWriter();
    if (s_ScreenshotWriter == nullptr)
        s_ScreenshotWriter = VELTO_NEW(EngineThread, kMemThread);
    // The record is complete before the start, since the new thread may read it at once.
    auto* record = VELTO_NEW(ScreenshotWriterRecord, kMemDefault);
    record->path = path;
    record->image = image;
    s_ScreenshotWriter->Start(&ScreenshotWriterThread, record, 0, -1);
    s_ScreenshotWriterStarted = true;
}

// Saved state is keyed by instance ID, not by pointer, because a render hook may destroy the
// object between passes.
struct ScreenshotTextureState
{
    InstanceID texture;
    float bias;
};

struct ScreenshotCameraState
{
    InstanceID camera;
    float viewport[4];
};

// Renders the frame factor² times with sub-pixel camera offsets and
// interleaves the passes into result. Everything it changes is put back,
// whether or not the passes succeed.
bool ScreenshotRenderSuperSized(ImageBuffer& result, int32_t width, int32_t height, int32_t factor)
{
    IScreenshotGraphicsService& graphics = ScreenshotGraphicsServiceSlot().Get();
    // One screen-sized buffer serves all passes. It is allocated before any state is changed, so
    // this early return has nothing to put back.
    ImageBuffer* pass = ScreenshotNewImage(width, height);
    if (pass == nullptr)
        return false;

    const InstanceID target = graphics.GetActiveRenderTarget();
    std::vector<ScreenshotCameraState> cameras;
    {
        dynamic_array<InstanceID> ids(kMemDefault);
        graphics.CollectCameras(ids);
        for (InstanceID id : ids)
        {
            // The full-screen rectangle stands if the viewport cannot be read.
            ScreenshotCameraState state{id, {0.0f, 0.0f, 1.0f, 1.0f}};
            graphics.GetCameraViewport(id, state.viewport);
            cameras.push_back(state);
        }
    }
    int32_t anisoMinimum = 0;
    int32_t anisoMaximum = 0;
    graphics.GetAnisotropyLimits(anisoMinimum, anisoMaximum);
    graphics.SetAnisotropyLimits(16, 16);
    std::vector<ScreenshotTextureState> textures;
    {
        dynamic_array<InstanceID> ids(kMemDefault);
        graphics.CollectTextures(ids);
        // The picture is factor times finer than a single pass, so textures need finer mip levels
        // than the pass itself would choose: log2(factor) levels, plus one more. Factor 4 gives 3,
        // turning a bias of 0 into -3.
        const float lower = 1.0f + std::log2(static_cast<float>(factor));
        for (InstanceID id : ids)
        {
            float bias = 0.0f;
            int32_t mipCount = 0;
            int32_t dimension = 0;
            if (!graphics.GetTextureBias(id, bias, mipCount, dimension))
                continue;
            textures.push_back({id, bias});
            // Textures without mip levels, or not two-dimensional, get their own bias back. The
            // call still matters, as it re-applies their settings under the new anisotropy limits.
            graphics.SetTextureBias(id, mipCount > 1 && dimension == 2 ? bias - lower : bias);
        }
    }

    bool succeeded = true;
    // g picks the sub-row and i the sub-column of each pass. Both loops test succeeded because the
    // break leaves only the inner one.
    for (int32_t g = 0; g < factor && succeeded; ++g)
    {
        for (int32_t i = 0; i < factor && succeeded; ++i)
        {
            for (const ScreenshotCameraState& camera : cameras)
            {
                float pixelWidth = 0.0f;
                float pixelHeight = 0.0f;
                Matrix4x4f projection;
                bool orthographic = false;
                // A camera a render hook destroyed is skipped.
                if (!graphics.ResetCameraProjection(camera.camera, &pixelWidth, &pixelHeight, &projection,
                                                    &orthographic))
                    continue;
                // Clip space is 2 units wide, so a pixel measures 2 / pixelWidth. With 100 pixels
                // and factor 2, i = 0 gives -0.01, half a pixel, and i = 1 gives 0. An empty pixel
                // rectangle gives 0 instead of a division by zero.
                const float dx = pixelWidth > 0.0f
                                     ? (static_cast<float>(i) / static_cast<float>(factor) - 0.5f) / (pixelWidth * 0.5f)
                                     : 0.0f;
                const float dy = pixelHeight > 0.0f ? (static_cast<float>(g) / static_cast<float>(factor) - 0.5f) /
                                                          (pixelHeight * 0.5f)
                                                    : 0.0f;
                // The signs differ but the shift is the same. An orthographic offset in the
                // translation column reaches clip space directly; in the perspective case column 2
                // is multiplied by view z and then divided by w = -z, which flips the sign.
                if (orthographic)
                {
                    projection.Get(0, 3) -= dx;
                    projection.Get(1, 3) -= dy;
                }
                else
                {
                    projection.Get(0, 2) += dx;
                    projection.Get(1, 2) += dy;
                }
                graphics.SetCameraProjection(camera.camera, projection);
            }
            graphics.RenderPass();
            // A pass that cannot be read would leave holes in the picture.
            if (!ScreenshotReadBack(*pass, width, height))
            {
                succeeded = false;
                break;
            }
            // Pixel (x, y) of this pass lands at (x * factor + i, y * factor + g). With factor 2,
            // pixel (3, 5) of pass i = 1, g = 0 goes to (7, 10). Together the passes fill each
            // pixel of the result exactly once.
            for (int32_t y = 0; y < height; ++y)
            {
                const uint8_t* source = pass->GetRowPtr(y);
                uint8_t* destination = result.GetRowPtr(y * factor + g);
                for (int32_t x = 0; x < width; ++x)
                    std::memcpy(destination + static_cast<size_t>(x * factor + i) * 4,
                                source + static_cast<size_t>(x) * 4, 4);
            }
        }
    }

    // Reached after a failed pass too. The limits go back before the biases, because setting a
    // bias re-applies the texture's settings and should pick up the old limits.
    graphics.SetAnisotropyLimits(anisoMinimum, anisoMaximum);
    for (const ScreenshotTextureState& texture : textures)
        graphics.SetTextureBias(texture.texture, texture.bias);
    for (const ScreenshotCameraState& camera : cameras)
    {
        graphics.SetCameraViewport(camera.camera, camera.viewport);
        // Null outputs ask for the reset alone, which removes the last pass's offset.
        graphics.ResetCameraProjection(camera.camera, nullptr, nullptr, nullptr, nullptr);
    }
    graphics.SetActiveRenderTarget(target);
    ScreenshotDeleteImage(pass);
    return succeeded;
}

void ScreenshotRuntimeCleanup(void*)
{
    ScreenshotManager::JoinScreenshotWriter();
    if (s_ScreenshotWriter != nullptr)
    {
        VELTO_DELETE(s_ScreenshotWriter, kMemThread);
        s_ScreenshotWriter = nullptr;
    }
}

// Kept for its initializer, which hands the cleanup to the runtime during static initialization.
const int s_ScreenshotRegistration = RuntimeInitRegistration(0, nullptr, &ScreenshotRuntimeCleanup, 0, nullptr);
} // namespace

OwnerServiceSlot<IScreenshotGraphicsService>& ScreenshotGraphicsServiceSlot()
{
    return s_ScreenshotGraphicsSlot;
}

void ScreenshotManager::RequestScreenshot(const core::string& fileName, int32_t factor)
{
    (void)s_ScreenshotRegistration;
    if (!ScreenshotNameIsSafe(fileName))
    {
        ScreenshotLogStoreFailure(fileName.c_str());
        return;
    }
    s_ScreenshotRequest.pending = true;
    s_ScreenshotRequest.path = AppendPathComponent(DocumentsPathString(), fileName);
    // A factor of -3 becomes 0 and 40 becomes 16.
    s_ScreenshotRequest.factor = factor < 0 ? 0 : (factor > kMaxScreenshotFactor ? kMaxScreenshotFactor : factor);
}

void ScreenshotManager::RequestScreenshotAtPath(const core::string& path, int32_t factor)
{
    const core::string documents = DocumentsPathString();
    const size_t length = documents.size();
    // The length test guarantees a separator position and at least one character after it. The "/"
    // test stops sibling folders: with "/a/Docs" as the folder, "/a/Docs2/x.png" matches all 7
    // bytes but has "2" at index 7. The comparison is byte for byte.
    if (length == 0 || path.size() <= length + 1 || std::memcmp(path.c_str(), documents.c_str(), length) != 0 ||
        path[length] != '/')
    {
        ScreenshotLogStoreFailure(path.c_str());
        return;
    }
    core::string name(kMemString);
    name.Assign(path.c_str() + length + 1, path.size() - length - 1);
    // The remainder passes through the name check as well, so a ".." further along is still
    // refused.
    ScreenshotManager::RequestScreenshot(name, factor);
}

bool ScreenshotManager::IsScreenshotRequested()
{
    return s_ScreenshotRequest.pending;
}

// Only looks: the request stays pending, and the outputs are untouched when there is none.
bool ScreenshotManager::GetPendingScreenshot(core::string& path, int32_t& factor)
{
    if (!s_ScreenshotRequest.pending)
        return false;
    path = s_ScreenshotRequest.path;
    factor = s_ScreenshotRequest.factor;
    return true;
}

void ScreenshotManager::CaptureScreenshot()
{
    if (!s_ScreenshotRequest.pending)
        return;
    // Taken now: a render hook may ask for another screenshot meanwhile, which
    // then waits for the next frame.
    const core::string path = s_ScreenshotRequest.path;
    const int32_t factor = s_ScreenshotRequest.factor;
    // Cleared before the outcome is known, so a failed capture is not retried on the next frame.
    s_ScreenshotRequest.pending = false;

    int32_t width = 0;
    int32_t height = 0;
    ScreenshotGraphicsServiceSlot().Get().ScreenSize(width, height);
    // Must agree with the choice of route below, which expects an image of exactly this size: 1024
    // × 768 at factor 4 needs 4096 × 3072. The 64-bit type keeps the products from overflowing.
    const int64_t scale = factor < 2 ? 1 : factor;
    ImageBuffer* image = ScreenshotNewImage(int64_t{width} * scale, int64_t{height} * scale);
    bool captured = image != nullptr;
    if (captured)
        captured = factor < 2 ? ScreenshotReadBack(*image, width, height)
                              : ScreenshotRenderSuperSized(*image, width, height, factor);
    if (!captured)
    {
        ScreenshotLogCaptureFailure();
        ScreenshotDeleteImage(image);
        return;
    }
    // From here the image belongs to the writer and must not be touched.
    ScreenshotStartWriter(path, image);
}

// Does nothing when no run is outstanding, so repeated calls are harmless; clearing the flag keeps
// one run from being joined twice.
void ScreenshotManager::JoinScreenshotWriter()
{
    if (s_ScreenshotWriter != nullptr && s_ScreenshotWriterStarted)
    {
        s_ScreenshotWriter->Join(false);
        s_ScreenshotWriterStarted = false;
    }
}
