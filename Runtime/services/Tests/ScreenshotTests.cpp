// Screenshots over recorded graphics hooks and a recording device whose
// read-back paints each pass in its own colour; the files are read back with
// libpng.
#include "Runtime/services/Screenshot.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/files/vfs/FileSystemRoot.h"
#include "Runtime/graphics/Image.h"
#include "Runtime/math/Matrix4x4.h"
#include "Runtime/memory/AllocationManager.h"
#include "Runtime/platform/ShellInterface.h"

namespace
{
// Documents is a fresh folder of this process, chosen before anything asks.
std::string ScreenshotTestDocuments()
{
    // The static local runs the lambda once, so every call returns the same path. The constant
    // below makes the first call while this file's globals are initialised.
    static const std::string s_Folder = []
    {
        // mkdtemp replaces the X characters in place, so the template has to be a writable array
        // and not a string literal. The pointer it returns points into this local array, which is
        // why the path is copied into a string before the lambda ends.
        char pattern[] = "/tmp/velto_screenshots_XXXXXX";
        const char* folder = mkdtemp(pattern);
        const std::string path = folder != nullptr ? folder : "/tmp";
        // The last argument overwrites a value already in the environment, so the paths expected
        // by the tests and the folder in the variable cannot differ.
        setenv("VELTO_DOCUMENTS_PATH", path.c_str(), 1);
        return path;
    }();
    return s_Folder;
}
// Defined ahead of the removal object below. Globals of one file are destroyed in reverse order,
// so this string is still alive when that destructor reads it.
const std::string s_ScreenshotDocuments = ScreenshotTestDocuments();

// The folder goes when the tests end.
struct ScreenshotTestFolderRemoval
{
    ~ScreenshotTestFolderRemoval()
    {
        // This overload reports a failure through the argument instead of throwing. An exception
        // leaving a destructor would terminate the process.
        std::error_code ignored;
        std::filesystem::remove_all(s_ScreenshotDocuments, ignored);
    }
} s_ScreenshotTestFolderRemoval;

// A read-back paints pixel (x, y) with red = passes rendered so far, green x,
// blue y.
int s_Passes = 0;
// Makes the read-back return false without touching the image, which stands for a device that
// cannot deliver pixels. SetUp clears it before each test.
bool s_FailReadBack = false;

// The colour tells where a pixel came from: after three passes, pixel (2, 1) is painted 3, 2, 1,
// 255. Each value is cut to one byte, so passes and coordinates are only distinguishable below
// 256; the painted screens here are 4 by 3.
bool ScreenshotTestPaint(const GfxReadbackImage& image, int32_t width, int32_t height)
{
    if (s_FailReadBack)
        return false;
    for (int32_t y = 0; y < height; ++y)
    {
        // Each row is asked for by its index, so the painter assumes nothing about how far apart
        // rows lie in memory. Within a row it writes four bytes per pixel.
        uint8_t* row = image.GetRowPtr(y);
        for (int32_t x = 0; x < width; ++x)
        {
            row[x * 4 + 0] = static_cast<uint8_t>(s_Passes);
            row[x * 4 + 1] = static_cast<uint8_t>(x);
            row[x * 4 + 2] = static_cast<uint8_t>(y);
            row[x * 4 + 3] = 255;
        }
    }
    return true;
}

// Counts and paints at once: the base class records the call, which lets a test ask CountOf for
// the number of read-backs, and the painter fills the image.
class PaintingDevice : public RecordingGfxDevice
{
public:
    bool ReadbackImage(void* image, int32_t x, int32_t y, int32_t width, int32_t height, int32_t, int32_t) override
    {
        // The base call's result is ignored. Whether a read-back succeeds is decided by the
        // painter alone, and through it by s_FailReadBack.
        RecordingGfxDevice::ReadbackImage(image, x, y, width, height, 0, 0);
        return ScreenshotTestPaint(*static_cast<const GfxReadbackImage*>(image), width, height);
    }
};

// The recorded world: one orthographic and one perspective camera, a
// mip-mapped 2D texture, a single-level one and a mip-mapped cube.
struct ScreenshotWorld
{
    // The starting values are chosen to differ from what a super-sized shot sets during its
    // passes, so a test can tell a restored value from a left-over one.
    int32_t anisoMin = 1;
    int32_t anisoMax = 9;
    std::map<InstanceID, float> biases = {{10, 0.25f}, {11, 0.5f}, {12, 0.0f}};
    // Camera 2 starts with a rectangle other than the full one. A restore that merely reset every
    // camera to the whole screen would be noticed.
    std::map<InstanceID, std::vector<float>> viewports = {{1, {0, 0, 1, 1}}, {2, {0.5f, 0.5f, 0.5f, 0.5f}}};
    // True while a camera's projection follows from its settings, false once one has been set
    // explicitly. The reset hook turns it on and the set hook turns it off.
    std::map<InstanceID, bool> automatic = {{1, true}, {2, true}};
    // Per pass: the projections set, the anisotropy and bias in effect.
    std::vector<std::map<InstanceID, Matrix4x4f>> passProjections;
    // The projection last set for each camera. A reset leaves the entry in place; renderPass
    // copies the whole map, so each pass keeps what was in effect when it rendered.
    std::map<InstanceID, Matrix4x4f> projections;
    std::vector<float> passBias10;
    std::vector<float> passBias11;
    std::vector<int32_t> passAnisoMin;
    InstanceID target = 1234;
};
// The recorded hooks capture nothing and reach the running test's world through this pointer. It
// has to be set before a hook that uses the world is called.
ScreenshotWorld* s_World = nullptr;

// The old table's shape as a recorder service: each entry a function, an
// empty read-back reads through the current device, an empty render pass
// renders nothing.
struct ScreenshotGraphicsHooks final : IScreenshotGraphicsService
{
    std::function<void(int32_t*, int32_t*)> screenSize;
    std::function<InstanceID()> getActiveRenderTarget;
    std::function<void(InstanceID)> setActiveRenderTarget;
    std::function<void(dynamic_array<InstanceID>&)> collectCameras;
    std::function<bool(InstanceID, float*)> getCameraViewport;
    std::function<void(InstanceID, const float*)> setCameraViewport;
    std::function<bool(InstanceID, float*, float*, Matrix4x4f*, bool*)> resetCameraProjection;
    std::function<void(InstanceID, const Matrix4x4f&)> setCameraProjection;
    std::function<void(int32_t*, int32_t*)> getAnisotropyLimits;
    std::function<void(int32_t, int32_t)> setAnisotropyLimits;
    std::function<void(dynamic_array<InstanceID>&)> collectTextures;
    std::function<bool(InstanceID, float*, int32_t*, int32_t*)> getTextureBias;
    std::function<void(InstanceID, float)> setTextureBias;
    // The one entry that may stay empty, because RenderPass checks it first. The others are called
    // directly, and calling an empty std::function throws std::bad_function_call.
    std::function<void()> renderPass;

    void ScreenSize(int32_t& width, int32_t& height) override { screenSize(&width, &height); }
    bool ReadBackBuffer(ImageBuffer& image, int32_t x, int32_t y, int32_t width, int32_t height) override
    {
        // Looked up on each call, so a test that clears the current device after SetUp gets a
        // failed read-back here instead of a call through an old pointer.
        GfxDevice* device = CurrentGfxDevice();
        // A view of the caller's image that lives only for this call. The painting device casts
        // the pointer back to this same type, so the two must agree on it.
        GfxReadbackImage target = ReadbackImageOf(image);
        return device != nullptr && device->ReadbackImage(&target, x, y, width, height, 0, 0);
    }
    InstanceID GetActiveRenderTarget() override { return getActiveRenderTarget(); }
    void SetActiveRenderTarget(InstanceID target) override { setActiveRenderTarget(target); }
    void CollectCameras(dynamic_array<InstanceID>& out) override { collectCameras(out); }
    bool GetCameraViewport(InstanceID camera, float rect[4]) override { return getCameraViewport(camera, rect); }
    void SetCameraViewport(InstanceID camera, const float rect[4]) override { setCameraViewport(camera, rect); }
    bool ResetCameraProjection(InstanceID camera, float* width, float* height, Matrix4x4f* projection,
                               bool* orthographic) override
    {
        return resetCameraProjection(camera, width, height, projection, orthographic);
    }
    void SetCameraProjection(InstanceID camera, const Matrix4x4f& projection) override
    {
        setCameraProjection(camera, projection);
    }
    void GetAnisotropyLimits(int32_t& minimum, int32_t& maximum) override { getAnisotropyLimits(&minimum, &maximum); }
    void SetAnisotropyLimits(int32_t minimum, int32_t maximum) override { setAnisotropyLimits(minimum, maximum); }
    void CollectTextures(dynamic_array<InstanceID>& out) override { collectTextures(out); }
    bool GetTextureBias(InstanceID texture, float& bias, int32_t& mipCount, int32_t& dimension) override
    {
        return getTextureBias(texture, &bias, &mipCount, &dimension);
    }
    void SetTextureBias(InstanceID texture, float bias) override { setTextureBias(texture, bias); }
    void RenderPass() override
    {
        if (renderPass)
            renderPass();
    }
};

// Owns the copy of the hooks that the installed service points to, so it must stay alive as long
// as s_RecorderInstalled holds that pointer.
std::optional<ScreenshotGraphicsHooks> s_Recorder;
std::optional<ScopedOwnerService<IScreenshotGraphicsService>> s_RecorderInstalled;

// Null puts the service's null object in place.
void SetScreenshotGraphicsHooks(const ScreenshotGraphicsHooks* hooks)
{
    // The installation ends before the recorder is destroyed; in the other order the service slot
    // would for a moment refer to a dead object. It also ends before the next one is set up, so
    // installations never overlap.
    s_RecorderInstalled.reset();
    s_Recorder.reset();
    if (hooks != nullptr)
        s_Recorder.emplace(*hooks);
    // The address is taken after the copy has been stored in the optional. Replacing the contents
    // later without going through this function would leave the slot with a stale object.
    s_RecorderInstalled.emplace(ScreenshotGraphicsServiceSlot(), hooks != nullptr ? &*s_Recorder : nullptr);
}
// Lets a test pass a temporary. The pointer overload copies the hooks before the call returns, so
// nothing refers to the temporary afterwards.
void SetScreenshotGraphicsHooks(const ScreenshotGraphicsHooks& hooks)
{
    SetScreenshotGraphicsHooks(&hooks);
}

// Returns a full set of hooks by value. A test can change a single entry, such as the screen size,
// and install the result without affecting other tests. The lambdas read s_World when called, not
// when built.
ScreenshotGraphicsHooks ScreenshotRecordedHooks()
{
    ScreenshotGraphicsHooks hooks;
    // Width and height differ, so mixing them up changes the result. Factor 2 turns this 4 by 3
    // screen into an 8 by 6 picture.
    hooks.screenSize = [](int32_t* width, int32_t* height)
    {
        *width = 4;
        *height = 3;
    };
    hooks.getActiveRenderTarget = [] { return s_World->target; };
    hooks.setActiveRenderTarget = [](InstanceID target) { s_World->target = target; };
    hooks.collectCameras = [](dynamic_array<InstanceID>& out)
    {
        out.PushBack(1);
        out.PushBack(2);
    };
    hooks.getCameraViewport = [](InstanceID camera, float rect[4])
    {
        // The map lookup would add an empty rectangle for an unknown camera, and reading from it
        // would run out of bounds. Only the ids handed out by collectCameras are valid here.
        for (int i = 0; i < 4; ++i)
            rect[i] = s_World->viewports[camera][static_cast<size_t>(i)];
        return true;
    };
    hooks.setCameraViewport = [](InstanceID camera, const float rect[4]) {
        s_World->viewports[camera] = {rect[0], rect[1], rect[2], rect[3]};
    };
    // Reports a view of 100 by 50 for the orthographic camera 1 and 40 by 20 for the perspective
    // camera 2. The supersampling test divides its pixel offsets by half of these: 50 and 25, then
    // 20 and 10. Each output pointer may be null.
    hooks.resetCameraProjection =
        [](InstanceID camera, float* width, float* height, Matrix4x4f* projection, bool* orthographic)
    {
        s_World->automatic[camera] = true;
        if (width != nullptr)
            *width = camera == 1 ? 100.0f : 40.0f;
        if (height != nullptr)
            *height = camera == 1 ? 50.0f : 20.0f;
        // Element i holds the value i, so a value reveals its place. With columns stored one after
        // another, row 0 of column 2 is 8 and row 1 of column 3 is 13, the base values the
        // supersampling test expects.
        if (projection != nullptr)
            for (int i = 0; i < 16; ++i)
                (*projection)[i] = static_cast<float>(i);
        if (orthographic != nullptr)
            *orthographic = camera == 1;
        return true;
    };
    hooks.setCameraProjection = [](InstanceID camera, const Matrix4x4f& projection)
    {
        // An explicit projection ends the automatic one. Only the reset hook brings it back, so
        // setting the old matrix again would not count as a restore.
        s_World->automatic[camera] = false;
        s_World->projections[camera] = projection;
    };
    hooks.getAnisotropyLimits = [](int32_t* minimum, int32_t* maximum)
    {
        *minimum = s_World->anisoMin;
        *maximum = s_World->anisoMax;
    };
    hooks.setAnisotropyLimits = [](int32_t minimum, int32_t maximum)
    {
        s_World->anisoMin = minimum;
        s_World->anisoMax = maximum;
    };
    hooks.collectTextures = [](dynamic_array<InstanceID>& out)
    {
        // The map is ordered by key, so the ids come out as 10, 11, 12 on each call.
        for (const auto& entry : s_World->biases)
            out.PushBack(entry.first);
    };
    // Texture 10 has eight levels and dimension 2, texture 11 differs from it only in having a
    // single level, and texture 12 only in its dimension.
    hooks.getTextureBias = [](InstanceID texture, float* bias, int32_t* mipCount, int32_t* dimension)
    {
        *bias = s_World->biases[texture];
        *mipCount = texture == 11 ? 1 : 8;
        *dimension = texture == 12 ? 4 : 2;
        return true;
    };
    hooks.setTextureBias = [](InstanceID texture, float bias) { s_World->biases[texture] = bias; };
    // Takes a snapshot of the state at the moment of rendering, since the shot puts the originals
    // back before the test can look. The counter goes up last, so the read-back after the first
    // pass paints red 1, not 0.
    hooks.renderPass = []
    {
        s_World->passProjections.push_back(s_World->projections);
        s_World->passBias10.push_back(s_World->biases[10]);
        s_World->passBias11.push_back(s_World->biases[11]);
        s_World->passAnisoMin.push_back(s_World->anisoMin);
        ++s_Passes;
    };
    return hooks;
}

struct ScreenshotPng
{
    // Stays false for a missing file, one that is too short and one that libpng cannot decode.
    // Tests check it before they index rgb, which may be empty.
    bool read = false;
    // No byte of a file can give -1, so an unread picture is never mistaken for one with a real
    // colour type.
    int colorType = -1;
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgb; // top row first
};

// Loads the whole file into memory and decodes it from there. A file that does not exist yields no
// bytes and so an unread result, not an exception.
ScreenshotPng ReadScreenshotPng(const std::string& path)
{
    ScreenshotPng result;
    std::ifstream file(path, std::ios::binary);
    // The extra parentheses around the first iterator keep the statement from being parsed as a
    // function declaration.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Byte 25 is read next, so at least 26 bytes are needed. It follows the signature (8), chunk
    // length and type (8), width and height (8) and bit depth (1).
    if (bytes.size() < 26)
        return result;
    // Taken from the raw bytes because the decoding below converts to RGB whatever the file
    // stores, which would hide an alpha channel.
    result.colorType = bytes[25]; // in the header chunk
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        return result;
    // Set after the header is read, which fills in the image description, and before the buffer
    // size is computed, which depends on the format. A 4 by 3 picture needs 36 bytes.
    image.format = PNG_FORMAT_RGB;
    result.width = image.width;
    result.height = image.height;
    result.rgb.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 asks for tightly packed rows with the top one first, the layout the tests'
    // index arithmetic relies on.
    result.read = png_image_finish_read(&image, nullptr, result.rgb.data(), 0, nullptr) != 0;
    return result;
}

class ScreenshotTest : public testing::Test
{
protected:
    void SetUp() override
    {
        AllocationManagerInstance().EnsureMainThreadAllocators();
        // Created by the first test that needs it and left in place by TearDown, so later tests
        // find it and skip this step.
        if (FileSystemInstance() == nullptr)
            CreateFileSystemRoot();
        // These are globals and would carry over from the previous test, unlike m_World and
        // m_Device, which are new with each fixture object.
        s_Passes = 0;
        s_FailReadBack = false;
        s_World = &m_World;
        SetScreenshotGraphicsHooks(ScreenshotRecordedHooks());
        SetCurrentGfxDevice(&m_Device);
    }
    void TearDown() override
    {
        // Joined first, so that no file is still being written while the device and the hooks are
        // taken away.
        ScreenshotManager::JoinScreenshotWriter();
        // The device is a member of the fixture and dies with it, so the global pointer must not
        // outlast this call.
        SetCurrentGfxDevice(nullptr);
        s_RecorderInstalled.reset();
        s_Recorder.reset();
        s_World = nullptr;
    }

    std::string Documents(const char* name) const { return s_ScreenshotDocuments + "/" + name; }

    PaintingDevice m_Device;
    ScreenshotWorld m_World;
};

// The path is already complete when the request is made: the pending request returns the name
// joined to Documents. Factors are limited to 0 through 16, so 20 becomes 16 and -3 becomes 0.
TEST_F(ScreenshotTest, FactorsAreClampedAndALaterRequestReplacesTheFirst)
{
    ScreenshotManager::RequestScreenshot(core::string("first.png"), 20);
    core::string path;
    int32_t factor = 0;
    ASSERT_TRUE(ScreenshotManager::GetPendingScreenshot(path, factor));
    EXPECT_EQ(factor, 16);
    EXPECT_EQ(std::string(path.c_str()), Documents("first.png"));
    ScreenshotManager::RequestScreenshot(core::string("second.png"), -3);
    ASSERT_TRUE(ScreenshotManager::GetPendingScreenshot(path, factor));
    EXPECT_EQ(factor, 0);
    EXPECT_EQ(std::string(path.c_str()), Documents("second.png"));
    // This entry takes a full path instead of a name. It is accepted here because the path lies
    // inside Documents.
    ScreenshotManager::RequestScreenshotAtPath(core::string(Documents("third.png").c_str()), 1);
    ASSERT_TRUE(ScreenshotManager::GetPendingScreenshot(path, factor));
    EXPECT_EQ(std::string(path.c_str()), Documents("third.png"));
    s_FailReadBack = true; // leave no file behind
    ScopedLogCapture log;
    // The pending request lives in the manager, not in the fixture. Capturing uses it up even when
    // the read-back fails, so the next test starts without one.
    ScreenshotManager::CaptureScreenshot();
    EXPECT_FALSE(ScreenshotManager::IsScreenshotRequested());
}

// Factors 0 and 1 read the screen at its own size, through the device.
TEST_F(ScreenshotTest, AFactorBelowTwoReadsTheScreenIntoAnRgbPng)
{
    SetScreenshotGraphicsHooks(
        []
        {
            ScreenshotGraphicsHooks hooks = ScreenshotRecordedHooks();
            hooks.renderPass = nullptr; // no second rendering is needed
            return hooks;
        }());
    // Each factor writes its own file, so the second round cannot pass by reading the picture of
    // the first.
    for (int32_t factor : {0, 1})
    {
        const std::string name = "plain" + std::to_string(factor) + ".png";
        ScreenshotManager::RequestScreenshot(core::string(name.c_str()), factor);
        EXPECT_TRUE(ScreenshotManager::IsScreenshotRequested());
        ScreenshotManager::CaptureScreenshot();
        // The file is complete only after the writer has been joined; reading it earlier could
        // find it missing or half written.
        ScreenshotManager::JoinScreenshotWriter();
        EXPECT_FALSE(ScreenshotManager::IsScreenshotRequested());
        const ScreenshotPng png = ReadScreenshotPng(Documents(name.c_str()));
        ASSERT_TRUE(png.read) << name;
        EXPECT_EQ(png.colorType, 2); // RGB, no alpha
        EXPECT_EQ(png.width, 4u);
        EXPECT_EQ(png.height, 3u);
        // The bottom-left pixel (x 0, y 0) is the last row of the file.
        const size_t bottomLeft = static_cast<size_t>(png.height - 1) * png.width * 3;
        // For 4 by 3 pixels of three bytes, bottomLeft is 2 * 4 * 3 = 24. The offsets 1 and 2 from
        // there are green, which holds x, and blue, which holds y.
        EXPECT_EQ(png.rgb[bottomLeft + 1], 0);
        EXPECT_EQ(png.rgb[bottomLeft + 2], 0);
        // Index 3 skips the first pixel of the row. If the rows were written in read-back order,
        // blue would be 0 here instead of 2.
        EXPECT_EQ(png.rgb[3 + 1], 1); // top row, x 1
        EXPECT_EQ(png.rgb[3 + 2], 2); // top row is y 2
    }
    // One read-back per shot, for two shots. The count depends on PaintingDevice passing each call
    // on to the recording base class.
    EXPECT_EQ(m_Device.CountOf(RecordingGfxDevice::kSlot_ReadbackImage), 2u);
}

TEST_F(ScreenshotTest, FactorTwoInterleavesFourOffsetPassesAndRestoresEverything)
{
    ScreenshotManager::RequestScreenshot(core::string("super.png"), 2);
    ScreenshotManager::CaptureScreenshot();
    ScreenshotManager::JoinScreenshotWriter();
    const ScreenshotPng png = ReadScreenshotPng(Documents("super.png"));
    ASSERT_TRUE(png.read);
    ASSERT_EQ(png.width, 8u);
    ASSERT_EQ(png.height, 6u);
    // Output (x * 2 + i, y * 2 + g) comes from pass g * 2 + i at (x, y). Rows
    // in the file run top first.
    for (uint32_t row = 0; row < png.height; ++row)
    {
        // File row 0 is output row 5 and file row 5 is output row 0, because the read-back counts
        // rows from the bottom.
        const uint32_t outY = png.height - 1 - row;
        for (uint32_t outX = 0; outX < png.width; ++outX)
        {
            // For outX 3 and outY 4 the file row is 1 and the offset (1 * 8 + 3) * 3 = 33. There i
            // is 1 and g is 0, so pass 1 painted it: red 2, green 1, blue 2.
            const uint8_t* pixel = &png.rgb[(static_cast<size_t>(row) * png.width + outX) * 3];
            // Each pass's rendering counts before its read-back: pass p paints p + 1.
            EXPECT_EQ(pixel[0], (outY % 2) * 2 + outX % 2 + 1) << outX << "," << outY;
            EXPECT_EQ(pixel[1], outX / 2);
            EXPECT_EQ(pixel[2], outY / 2);
        }
    }
    // Has to stop the test on failure, since the loop below indexes the recorded vectors by pass.
    ASSERT_EQ(m_World.passProjections.size(), 4u);
    // Offsets -0.5 and 0 pixels: dx = (i / 2 - 0.5) / (w / 2), dy likewise.
    for (int pass = 0; pass < 4; ++pass)
    {
        // The horizontal offset changes fastest: passes 0 to 3 have (i, g) = (0, 0), (1, 0), (0,
        // 1), (1, 1).
        const int i = pass % 2;
        const int g = pass / 2;
        const Matrix4x4f& ortho = m_World.passProjections[static_cast<size_t>(pass)].at(1);
        const Matrix4x4f& perspective = m_World.passProjections[static_cast<size_t>(pass)].at(2);
        // For i = 0 this is -0.5 / 50 = -0.01, so the element at row 0, column 3 becomes 12.01.
        // For i = 1 the offset is 0 and the element stays 12. Vertically, g = 0 gives -0.02 and
        // 13.02.
        const float orthoDx = (i / 2.0f - 0.5f) / 50.0f;
        const float orthoDy = (g / 2.0f - 0.5f) / 25.0f;
        EXPECT_FLOAT_EQ(ortho.Get(0, 3), 12.0f - orthoDx);
        EXPECT_FLOAT_EQ(ortho.Get(1, 3), 13.0f - orthoDy);
        EXPECT_FLOAT_EQ(ortho.Get(0, 2), 8.0f);
        // A perspective camera is shifted in the third column, with the opposite sign: that term
        // grows with depth, so the perspective divide leaves an even shift on screen. For i = 0
        // the offset is -0.025 and the element 7.975; for g = 0 they are -0.05 and 8.95.
        const float perspectiveDx = (i / 2.0f - 0.5f) / 20.0f;
        const float perspectiveDy = (g / 2.0f - 0.5f) / 10.0f;
        EXPECT_FLOAT_EQ(perspective.Get(0, 2), 8.0f + perspectiveDx);
        EXPECT_FLOAT_EQ(perspective.Get(1, 2), 9.0f + perspectiveDy);
        EXPECT_FLOAT_EQ(perspective.Get(0, 3), 12.0f);
        // During the passes: anisotropy 16, the mip-mapped 2D texture's bias
        // lowered by 1 + log2(2), the single-level one untouched.
        EXPECT_EQ(m_World.passAnisoMin[static_cast<size_t>(pass)], 16);
        // 1 + log2(2) is 2, so the bias during a pass is -1.75. The check runs for each pass, so a
        // bias lowered again with every pass would fail from the second one on.
        EXPECT_FLOAT_EQ(m_World.passBias10[static_cast<size_t>(pass)], 0.25f - 2.0f);
        EXPECT_FLOAT_EQ(m_World.passBias11[static_cast<size_t>(pass)], 0.5f);
    }
    // Everything is back.
    EXPECT_EQ(m_World.anisoMin, 1);
    EXPECT_EQ(m_World.anisoMax, 9);
    EXPECT_FLOAT_EQ(m_World.biases[10], 0.25f);
    EXPECT_FLOAT_EQ(m_World.biases[11], 0.5f);
    EXPECT_FLOAT_EQ(m_World.biases[12], 0.0f);
    EXPECT_EQ(m_World.viewports[2], (std::vector<float>{0.5f, 0.5f, 0.5f, 0.5f}));
    // In this world only a reset sets the flag again, so the shot has to end by resetting both
    // cameras, not by setting their old matrices.
    EXPECT_TRUE(m_World.automatic[1]);
    EXPECT_TRUE(m_World.automatic[2]);
    EXPECT_EQ(m_World.target, 1234);
}

struct ScreenshotFailureCase
{
    // Serves as the test's name suffix and as part of the file name. GoogleTest needs such
    // suffixes to be unique and made of letters, digits or underscores.
    const char* label;
    int32_t factor;
    bool failReadBack;
    bool noDevice;
    bool noRenderPass;
};

const ScreenshotFailureCase kScreenshotFailures[] = {
    {"FailedReadBack", 1, true, false, false},
    {"NoDevice", 0, false, true, false},
    {"FailedPassReadBack", 2, true, false, false},
    {"SuperSizeWithoutRendering", 2, false, false, true},
};

class ScreenshotFailureTest : public ScreenshotTest, public testing::WithParamInterface<ScreenshotFailureCase>
{
};

TEST_P(ScreenshotFailureTest, LogsWritesNothingAndDropsTheRequest)
{
    const ScreenshotFailureCase& failure = GetParam();
    // The failure is set up in the test body because SetUp has already run by then and would have
    // cleared the flag and installed a working device and hooks.
    s_FailReadBack = failure.failReadBack;
    if (failure.noDevice)
        SetCurrentGfxDevice(nullptr);
    if (failure.noRenderPass)
    {
        // Without the screenshot's graphics nothing can be read.
        SetScreenshotGraphicsHooks(nullptr);
    }
    const std::string name = std::string("failed-") + failure.label + ".png";
    ScreenshotManager::RequestScreenshot(core::string(name.c_str()), failure.factor);
    // Starts after the request, so the single error expected below must come from the capture or
    // the writer.
    ScopedLogCapture log;
    ScreenshotManager::CaptureScreenshot();
    ScreenshotManager::JoinScreenshotWriter();
    EXPECT_FALSE(ScreenshotManager::IsScreenshotRequested());
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_NE(log.Errors()[0].find("Failed to capture screen shot"), std::string::npos);
    // access returns 0 for a file that exists. Any other result shows that no file, not even an
    // empty one, was left under the name.
    EXPECT_NE(access(Documents(name.c_str()).c_str(), F_OK), 0);
    // A super-sized attempt still puts the world back.
    EXPECT_EQ(m_World.anisoMin, 1);
    EXPECT_FLOAT_EQ(m_World.biases[10], 0.25f);
}

INSTANTIATE_TEST_SUITE_P(Services, ScreenshotFailureTest, testing::ValuesIn(kScreenshotFailures),
                         [](const auto& testInfo) { return std::string(testInfo.param.label); });

// Names that would leave the Documents folder are refused at the request.
TEST_F(ScreenshotTest, NamesLeavingDocumentsAreRefused)
{
    // A valid request made first shows that a refusal leaves the pending one alone: it is still
    // there after all the refused names.
    ScreenshotManager::RequestScreenshot(core::string("kept.png"), 0);
    core::string withNul;
    // The length is given because the text contains a zero character, at which an ordinary C
    // string would end after "a". The seven characters are a, the zero, b, the dot, p, n and g.
    withNul.Assign("a\0b.png", 7);
    // "a/../../x.png" enters one folder and climbs two, so it ends above Documents even though it
    // does not begin with "..".
    const core::string refused[] = {core::string("../x.png"), core::string("/etc/x.png"), core::string("a/../../x.png"),
                                    core::string(".."),       core::string(""),           withNul};
    for (const core::string& name : refused)
    {
        // A new capture for each name, so the count of one belongs to that name alone.
        ScopedLogCapture log;
        ScreenshotManager::RequestScreenshot(name, 0);
        ASSERT_EQ(log.Errors().size(), 1u);
        EXPECT_NE(log.Errors()[0].find("Failed to store screen shot ("), std::string::npos);
    }
    ScopedLogCapture log;
    ScreenshotManager::RequestScreenshotAtPath(core::string("/elsewhere/x.png"), 0);
    EXPECT_EQ(log.Errors().size(), 1u);
    core::string path;
    int32_t factor = 0;
    ASSERT_TRUE(ScreenshotManager::GetPendingScreenshot(path, factor));
    EXPECT_EQ(std::string(path.c_str()), Documents("kept.png"));
    // "..x" is an ordinary name.
    ScreenshotManager::RequestScreenshot(core::string("..x.png"), 0);
    ASSERT_TRUE(ScreenshotManager::GetPendingScreenshot(path, factor));
    EXPECT_EQ(std::string(path.c_str()), Documents("..x.png"));
    // Uses up the last request without writing a picture, so nothing stays pending for the next
    // test. The log capture below takes the error this causes.
    s_FailReadBack = true;
    ScopedLogCapture drop;
    ScreenshotManager::CaptureScreenshot();
}

// The picture replaces an older one under its name through a temporary file
// renamed over it; when the file cannot be written the older one stays whole.
TEST_F(ScreenshotTest, AShotReplacesTheOlderFileWholeOrLeavesIt)
{
    SetScreenshotGraphicsHooks(
        []
        {
            ScreenshotGraphicsHooks hooks = ScreenshotRecordedHooks();
            hooks.renderPass = nullptr;
            return hooks;
        }());
    const std::string path = Documents("again.png");
    // The temporary stream is closed at the end of the statement, so the old contents are on disk
    // before the shot is requested.
    std::ofstream(path) << "an older picture";
    ScreenshotManager::RequestScreenshot(core::string("again.png"), 0);
    ScreenshotManager::CaptureScreenshot();
    ScreenshotManager::JoinScreenshotWriter();
    EXPECT_TRUE(ReadScreenshotPng(path).read);
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));

    // A folder where the temporary would go: the write fails.
    std::filesystem::create_directory(path + ".tmp");
    // Measured after the first shot, so it is the size of a good PNG that the failing second shot
    // must leave as it is.
    const std::uintmax_t size = std::filesystem::file_size(path);
    ScopedLogCapture log;
    ScreenshotManager::RequestScreenshot(core::string("again.png"), 0);
    ScreenshotManager::CaptureScreenshot();
    // The join also matters for the log: the error about storing comes from writing the file,
    // which may still be going on when the capture returns.
    ScreenshotManager::JoinScreenshotWriter();
    ASSERT_EQ(log.Errors().size(), 1u);
    // The text says "store" and not "capture": the read-back worked and only the writing failed.
    EXPECT_NE(log.Errors()[0].find("Failed to store screen shot"), std::string::npos);
    EXPECT_EQ(std::filesystem::file_size(path), size);
    EXPECT_TRUE(ReadScreenshotPng(path).read);
    std::filesystem::remove(path + ".tmp");
}

TEST_F(ScreenshotTest, AnImageTooLargeToAllocateIsDropped)
{
    // At factor 16 each side has 640000 pixels, about 4.1e11 in all, which is more than a terabyte
    // at three bytes each. Such sizes also exceed 32 bits, so the product has to be computed in a
    // wider type.
    ScreenshotGraphicsHooks hooks = ScreenshotRecordedHooks();
    hooks.screenSize = [](int32_t* width, int32_t* height)
    {
        *width = 40000;
        *height = 40000;
    };
    SetScreenshotGraphicsHooks(hooks);
    ScreenshotManager::RequestScreenshot(core::string("huge.png"), 16);
    ScopedLogCapture log;
    ScreenshotManager::CaptureScreenshot();
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_NE(log.Errors()[0].find("Failed to capture screen shot"), std::string::npos);
    // The size is refused before any pass is rendered, so no time is spent on a picture that
    // cannot be stored.
    EXPECT_EQ(s_Passes, 0);
    EXPECT_FALSE(ScreenshotManager::IsScreenshotRequested());
}
} // namespace
