// Textures through the OpenGL ES device on Mesa: Texture2D uploads drawn and
// read back, PNG round trips through the GPU, and reading a target into a
// texture. ctest label "gpu".
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxImageServices.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GlesTestContext.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/core/Utilities/RuntimeInitialize.h"
#include "Runtime/files/cache/AsyncReadManager.h"
#include "Runtime/files/loading/LoadingHooks.h"
#include "Runtime/files/serialized/SerializedFile.h"
#include "Runtime/files/vfs/FileSystemRoot.h"
#include "Runtime/graphics/AsyncUploadQueue.h"
#include "Runtime/graphics/RenderTexture.h"
#include "Runtime/graphics/Tests/TextureGpuTestFixture.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/graphics/TextureModule.h"
#include "Runtime/memory/AllocationManager.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/serialize/MemoryCacheReader.h"
#include "Tools/writer/SerializedFileWriter.h"

namespace
{
const TestClassRegistration s_RegisterTextureGpuClasses(
    []
    {
        Texture::RegisterClass();
        Texture2D::RegisterClass();
        RenderTexture::RegisterClass();
    });

// Draws a texture over the whole target, bound either directly by unit or through a property
// sheet. Both draws share one sampling program, built on first use and kept in the fixture's
// `program` until TearDown.
class TextureGpuTest : public TextureGpuFixture
{
protected:
    Texture2D* NewTexture2D() { return NewTextureObject<Texture2D>(); }
    // Covers the 64 x 64 target with the texture, one texel per 64 / width
    // pixels.
    void Draw(const Texture2D& texture)
    {
        // Has to come first: `parameters` gets its texture entries when the program is built, and
        // Textures()[0] is read a few lines down.
        UseSamplingProgram();
        TextureBinding binding;
        binding.textureID = static_cast<int32_t>(texture.GetTextureID());
        binding.unit = parameters.Textures()[0].unit;
        device->SetTextures(kShaderStageFragment, 1, &binding);
        // Three vertices without any vertex buffer; the vertex shader works out their positions
        // from gl_VertexID.
        device->DrawNullGeometry(0, 3, 1);
    }
    // The same draw with the texture bound as a material binds it: through a
    // property sheet's "_MainTex".
    void DrawThroughSheet(Texture2D& texture)
    {
        UseSamplingProgram();
        ShaderPropertySheet sheet;
        sheet.SetTexture(FastPropertyName("_MainTex"), &texture);
        // No texture unit is given here, unlike in Draw: the property name alone has to lead to
        // the shader's sampler.
        device->SetShaderPropertiesCopied(sheet);
        device->DrawNullGeometry(0, 3, 1);
    }
    // Builds the program only while `program` is null. A derived fixture that fills `program`
    // itself, as RenderTextureGpuTest does, would therefore keep its own shader, and Draw would
    // not sample the texture. A failed ASSERT in here returns from this helper only, and the
    // calling draw goes on.
    void UseSamplingProgram()
    {
        if (program == nullptr)
        {
            // Vertex ids 0, 1 and 2 give the corners (0,0), (0,2) and (2,0), which become (-1,-1),
            // (-1,3) and (3,-1) in clip space: one triangle that covers the whole target. The
            // fragment shader divides by 64, so the picture fits the target exactly only at the
            // default m_TargetSize.
            static const std::string kText = R"(
#ifdef VERTEX
#version 300 es
void main()
{
    vec2 corner = vec2(float(gl_VertexID & 2), float((gl_VertexID << 1) & 2));
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
#endif
#ifdef FRAGMENT
#version 300 es
precision mediump float;
uniform sampler2D _MainTex;
out vec4 fragColor;
void main() { fragColor = texture(_MainTex, gl_FragCoord.xy / 64.0); }
#endif
)";
            // Set before the constructor call, which takes `output`; the draws read the sampler's
            // unit from `parameters` afterwards.
            output.parameters = &parameters;
            program = std::make_unique<GlslGpuProgramGLES>(device->Api(), kText.data(), kText.size(), output);
            ASSERT_TRUE(program->IsSupported());
            const int32_t stream[] = {0xFFFF, 0, -1};
            device->SetGlslProgram(program.get(), &parameters, reinterpret_cast<const uint8_t*>(stream),
                                   sizeof(stream));
        }
    }
};
} // namespace

TEST_F(TextureGpuTest, AppliedPixelsAreDrawnAndReadBack)
{
    Texture2D* texture = NewTexture2D();
    ASSERT_TRUE(texture->InitTexture(4, 4, static_cast<int32_t>(TextureFormat::RGBA32), 0, 1, -1));
    texture->GetSettings().m_FilterMode = 0;
    // The steps of a third are exact in 8 bits: 0, 1/3, 2/3 and 1 become 0, 85, 170 and 255, which
    // the loop below expects as x * 85 and y * 85. Red follows x and green follows y, so a swapped
    // or flipped axis would be noticed.
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            texture->SetPixel(0, x, y, ColorRGBAf(x / 3.0f, y / 3.0f, 1.0f, 1.0f));
    texture->Apply(false, false);
    texture->ApplySettings();
    Draw(*texture);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
        {
            // Each texel covers 16 x 16 pixels, and the offset of 8 samples near its middle, away
            // from the borders. Texel 1, for instance, spans pixels 16 to 31 and is read at 24.
            const TextureGpuPixel pixel = Pixel(x * 16 + 8, y * 16 + 8);
            EXPECT_EQ(pixel[0], static_cast<uint8_t>(x * 85)) << x << "," << y;
            EXPECT_EQ(pixel[1], static_cast<uint8_t>(y * 85)) << x << "," << y;
            EXPECT_EQ(pixel[2], 255);
        }

    // Reading the target back into a texture and encoding it gives the
    // drawn pixels; after a clear, the clear colour.
    Texture2D* grabbed = NewTexture2D();
    ASSERT_TRUE(grabbed->InitTexture(64, 64, static_cast<int32_t>(TextureFormat::RGB24), 0, 1, -1));
    grabbed->ReadPixels(0, 0, 0, 64, 64, 0, 0, 0);
    // Pixel 56 lies in the last texel, 48 to 63, where red is 1.
    EXPECT_NEAR(grabbed->GetPixel(0, 56, 56).r, 1.0f, 1.0f / 255);
    device->Clear(1, ColorRGBAf{0.0f, 0.5f, 1.0f, 1.0f}, 1.0f, 0);
    // Overwrites the pixels of the first read. No Apply follows, so the PNG is made from what
    // ReadPixels left in the texture itself.
    grabbed->ReadPixels(0, 0, 0, 64, 64, 0, 0, 0);
    std::vector<uint8_t> png;
    ASSERT_TRUE(grabbed->EncodeToPNG(png));
    Texture2D* decoded = NewTexture2D();
    ASSERT_TRUE(decoded->LoadImage(png.data(), png.size(), 0, false));
    ColorRGBA32 pixels[1];
    // The clear made the target uniform, so any position would do; one pixel away from the corner
    // stands for all.
    ASSERT_TRUE(decoded->GetPixels32(10, 20, 1, 1, 0, pixels, 0));
    // 0.5 is 127.5 in 8 bits and is expected as 128. RGB24 holds no alpha, so the decoded image
    // has to be opaque.
    EXPECT_EQ(pixels[0], ColorRGBA32(0, 128, 255, 255));
}

TEST_F(TextureGpuTest, LoadedPNGDrawsItsOwnPixels)
{
    Texture2D* source = NewTexture2D();
    ASSERT_TRUE(source->InitTexture(2, 2, static_cast<int32_t>(TextureFormat::RGBA32), 0, 1, -1));
    // Row by row from y 0: red and green in the first row, blue and white in the second.
    const ColorRGBAf colors[4] = {ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 1, 0, 1), ColorRGBAf(0, 0, 1, 1),
                                  ColorRGBAf(1, 1, 1, 1)};
    source->SetPixels(0, 0, 2, 2, 4, colors, 0, 0);
    std::vector<uint8_t> png;
    // The source is not applied or drawn; its pixels reach the screen through the PNG bytes alone.
    ASSERT_TRUE(source->EncodeToPNG(png));

    // LoadImage gives an ARGB32 texture, which the device converts to upload.
    Texture2D* loaded = NewTexture2D();
    ASSERT_TRUE(loaded->LoadImage(png.data(), png.size(), 0, true));
    loaded->GetSettings().m_FilterMode = 0;
    loaded->ApplySettings();
    // Another texture on the unit first, so only the sheet's binding can
    // bring the loaded one back.
    Texture2D* other = NewTexture2D();
    ASSERT_TRUE(other->InitTexture(1, 1, static_cast<int32_t>(TextureFormat::RGBA32), 0, 1, -1));
    const ColorRGBAf grey(0.5f, 0.5f, 0.5f, 1.0f);
    other->SetPixels(0, 0, 1, 1, 1, &grey, 0, 0);
    other->Apply(false, false);
    // Leaves the target grey, so a sheet draw that had no effect, or sampled the old binding,
    // would fail the colour checks below.
    Draw(*other);
    DrawThroughSheet(*loaded);
    // Each of the 2 x 2 texels covers 32 x 32 pixels, read at 16 and 48. Rows turned upside down
    // by the encoder or decoder would swap red with blue.
    EXPECT_EQ(Pixel(16, 16), (TextureGpuPixel{255, 0, 0, 255}));
    EXPECT_EQ(Pixel(48, 16), (TextureGpuPixel{0, 255, 0, 255}));
    EXPECT_EQ(Pixel(16, 48), (TextureGpuPixel{0, 0, 255, 255}));
    EXPECT_EQ(Pixel(48, 48), (TextureGpuPixel{255, 255, 255, 255}));
    // OpenGL keeps an error flag until it is read, so one check at the end also covers the earlier
    // calls.
    EXPECT_EQ(device->Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TextureGpuTest, StreamedTextureDrawsAsTheInlineOne)
{
    // The file system root is shared by the whole process and may already exist from an earlier
    // test.
    if (FileSystemInstance() == nullptr)
        CreateFileSystemRoot();
    AsyncReadManager::Initialize();
    InstallAsyncUploadQueueHooks();
    RegisterGraphicsServices();
    // 16 bytes of something else, then the 8 x 8 RGBA32 pixels.
    std::vector<ColorRGBA32> pixels(64);
    // At i = 63 red is 252 and green 66, so neither wraps in 8 bits, and each pixel has a red and
    // a green of its own.
    for (int32_t i = 0; i < 64; ++i)
        pixels[i] = ColorRGBA32(static_cast<uint8_t>(i * 4), static_cast<uint8_t>(255 - i * 3), 77, 255);
    const std::string path = testing::TempDir() + "/texturegpu_streamed";
    {
        // The stream lives in its own scope, so the file is flushed and closed before anything
        // reads it.
        std::ofstream file(path, std::ios::binary);
        const char header[16] = {};
        // These bytes give the pixels an offset other than zero; a load that ignored the offset
        // would draw shifted colours.
        file.write(header, sizeof(header));
        file.write(reinterpret_cast<const char*>(pixels.data()), static_cast<std::streamsize>(pixels.size() * 4));
    }
    // The texture as the content builder stores it: a header without inline
    // pixels and the stream's place, written by the serialized-file writer
    // and read back from the file it makes.
    Texture2D* stored = NewTexture2D();
    ASSERT_TRUE(stored->InitTexture(8, 8, static_cast<int32_t>(TextureFormat::RGBA32), kTextureInitNoStore, 1, -1));
    stored->SetName("Streamed");
    stored->GetSettings().m_FilterMode = 0;
    // The place must agree with the file written above: 16 bytes to skip, then 64 pixels of 4
    // bytes, 256 in all.
    stored->GetStreamData().path = path.c_str();
    stored->GetStreamData().offset = 16;
    stored->GetStreamData().size = 8 * 8 * 4;
    SerializedFileWriter writer{SerializedFileWriterSettings()};
    // The id given here is the one ReadObject asks for below.
    ASSERT_TRUE(writer.AddObject(1, *stored));
    dynamic_array<uint8_t> written;
    ASSERT_TRUE(writer.Write(written));
    SerializedFile* file = new SerializedFile();
    ASSERT_EQ(file->OpenWithReader(new MemoryCacheReader(written), nullptr, 0, 0, -1), SerializedFile::kOpened);
    Texture2D* streamed = NewTexture2D();
    file->ReadObject(1, 0, true, nullptr, nullptr, *streamed);
    // The serialized file is let go before the loading step, since the object has its fields by
    // now and its pixels lie in the separate file named by its stream data.
    file->Release();
    EXPECT_STREQ(streamed->GetName(), "Streamed");
    EXPECT_EQ(streamed->GetStreamData().offset, 16u);
    // The loading step the persistent manager runs after reading an object.
    static_cast<Object*>(streamed)->PostReadHook();
    streamed->OnLoaded(0);
    // No queue processing stands between OnLoaded and this check, so the upload must be finished
    // when OnLoaded returns. The missing store shows that the pixels went to the device without
    // leaving a readable copy.
    EXPECT_TRUE(streamed->IsUploaded());
    EXPECT_EQ(streamed->GetStore(), nullptr);

    Texture2D* inline_ = NewTexture2D();
    ASSERT_TRUE(inline_->InitTexture(8, 8, static_cast<int32_t>(TextureFormat::RGBA32), 0, 1, -1));
    inline_->GetSettings().m_FilterMode = 0;
    // The same 64 colours go in through the readable store and Apply, giving the picture that the
    // streamed one has to match.
    inline_->SetPixels32(0, pixels.data(), 64);
    inline_->Apply(false, false);

    Draw(*streamed);
    std::vector<uint8_t> fromStream(64 * 64 * 4);
    ASSERT_TRUE(device->ReadPixels(0, 0, 64, 64, fromStream.data()));
    // Wipes the first picture, so the second readback cannot match merely because the inline draw
    // did nothing.
    device->Clear(1, ColorRGBAf{0.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0);
    Draw(*inline_);
    std::vector<uint8_t> fromInline(64 * 64 * 4);
    ASSERT_TRUE(device->ReadPixels(0, 0, 64, 64, fromInline.data()));
    EXPECT_EQ(fromStream, fromInline);
    // Two equally wrong pictures would pass the comparison, so one pixel is checked by value. A
    // texel covers 8 x 8 pixels, so (4, 4) shows texel 0, whose colour from the loop above is 0,
    // 255, 77.
    EXPECT_EQ(Pixel(4, 4), (TextureGpuPixel{0, 255, 77, 255}));

    // Runs while the device is still there, as TearDown destroys it, and before the hooks and
    // services installed at the start are taken out.
    GetAsyncResourceUploadQueue().Process(device, 1000, 1, 0);
    SetTextureUploadHooks(TextureUploadHooks());
    UnregisterGraphicsServices();
}

namespace
{
// Render textures drawn into through the active-target binding and read back.
class RenderTextureGpuTest : public TextureGpuTest
{
protected:
    void SetUp() override
    {
        // The base comes first because the program below is built with the device that it creates.
        TextureGpuTest::SetUp();
        CreateRenderTextureSurfaceMap();
        // A full-target triangle pair in red, for whatever viewport is set.
        static const std::string kText = R"(
#ifdef VERTEX
#version 300 es
in vec4 _glesVertex;
void main() { gl_Position = _glesVertex; }
#endif
#ifdef FRAGMENT
#version 300 es
precision mediump float;
out vec4 fragColor;
void main() { fragColor = vec4(1.0, 0.0, 0.0, 1.0); }
#endif
)";
        output.parameters = &parameters;
        program = std::make_unique<GlslGpuProgramGLES>(device->Api(), kText.data(), kText.size(), output);
        ASSERT_TRUE(program->IsSupported());
        const int32_t stream[] = {0xFFFF, 0, -1};
        device->SetGlslProgram(program.get(), &parameters, reinterpret_cast<const uint8_t*>(stream), sizeof(stream));
    }
    void TearDown() override
    {
        // The order matters: first no render texture is active any more, then the base destroys
        // the textures and the device, and the surface map goes last, so that it is still there
        // while the render textures are destroyed.
        RenderTexture::SetActive(nullptr);
        TextureGpuTest::TearDown();
        DestroyRenderTextureSurfaceMap();
    }
    // Sets the size but makes no surfaces; those come with Create(), or with SetActive on a
    // texture not yet created. Settings such as anti-aliasing or mipmaps therefore belong between
    // this call and either of those.
    RenderTexture* NewRenderTexture(int32_t width, int32_t height)
    {
        Object* object = Object::Produce(RenderTexture::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault);
        auto* texture = static_cast<RenderTexture*>(object);
        texture->Reset();
        m_Objects.push_back(object);
        texture->SetWidth(width);
        texture->SetHeight(height);
        return texture;
    }
    void Triangle(float x0, float y0, float x1, float y1, float x2, float y2)
    {
        device->ImmediateBegin(kPrimitiveTriangles, 1);
        device->ImmediateVertex(x0, y0, 0.0f);
        device->ImmediateVertex(x1, y1, 0.0f);
        device->ImmediateVertex(x2, y2, 0.0f);
        device->ImmediateEnd();
    }
    // The pixels of a colour surface, bound on its own.
    std::vector<uint8_t> ReadSurface(RenderSurfaceBase* surface, int32_t width, int32_t height, int32_t mip = 0)
    {
        RenderTargetSetup setup;
        setup.color[0] = surface;
        setup.colorCount = 1;
        setup.mipLevel = mip;
        device->ApplyRenderTargets(setup);
        std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
        EXPECT_TRUE(device->ReadPixels(0, 0, width, height, pixels.data()));
        return pixels;
    }
};

TEST_F(RenderTextureGpuTest, AMultisampledTextureIsResolvedWhenLeft)
{
    RenderTexture* texture = NewRenderTexture(64, 64);
    texture->SetAntiAliasing(4);
    // The texture was not created by hand, so this call has to make its surfaces, including the
    // resolve surface checked next.
    ASSERT_TRUE(RenderTexture::SetActive(texture));
    ASSERT_NE(texture->GetResolveSurface(), nullptr);
    EXPECT_EQ(texture->GetColorSurface()->samples, 4);
    device->Clear(1, ColorRGBAf{0.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0);
    // The lower-left half: the diagonal edge runs through the pixel centres
    // with x + y = 63.
    Triangle(-1.0f, -1.0f, -1.0f, 1.0f, 1.0f, -1.0f);
    // Leaving the texture is what resolves it; the single-sampled surface is read only after this.
    ASSERT_TRUE(RenderTexture::SetActive(nullptr));
    const std::vector<uint8_t> pixels = ReadSurface(texture->GetResolveSurface(), 64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
        {
            const uint8_t* p = &pixels[static_cast<size_t>((y * 64 + x) * 4)];
            // With x + y = 63 the edge cuts the pixel in half, so some of its samples are red and
            // their average lies strictly between 0 and 255. Pixels at 62 and 64 touch the edge
            // with just a corner, and the test leaves them open.
            if (x + y <= 61)
                EXPECT_EQ(p[0], 255) << x << ", " << y;
            else if (x + y >= 65)
                EXPECT_EQ(p[0], 0) << x << ", " << y;
            else if (x + y == 63)
            {
                EXPECT_GT(p[0], 0) << x << ", " << y;
                EXPECT_LT(p[0], 255) << x << ", " << y;
            }
        }
    EXPECT_EQ(device->Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(RenderTextureGpuTest, AMipLevelIsDrawnAtItsOwnSize)
{
    RenderTexture* texture = NewRenderTexture(256, 64);
    texture->SetMipMap(true);
    // Keeps the levels independent, so that each holds only what the test itself puts there.
    texture->SetGenerateMips(false);
    ASSERT_TRUE(texture->Create());
    // 256, the larger side, can be halved eight times before it reaches 1, which makes nine
    // levels.
    ASSERT_EQ(texture->GetMipmapCount(), 9);
    ASSERT_TRUE(RenderTexture::SetActive(texture, 0, -1, 0, 0));
    // Level 0 turns blue, a colour not used on level 3, so that a draw landing on the wrong level
    // shows.
    device->Clear(1, ColorRGBAf{0.0f, 0.0f, 1.0f, 1.0f}, 1.0f, 0);
    ASSERT_TRUE(RenderTexture::SetActive(texture, 3, -1, 0, 0));
    const GfxRect viewport = device->GetViewport();
    // Level 3 divides both sides by 8: 256 x 64 becomes 32 x 8.
    EXPECT_EQ(viewport.width, 32);
    EXPECT_EQ(viewport.height, 8);
    device->Clear(1, ColorRGBAf{0.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0);
    // The left half of the level, whatever its size.
    Triangle(-1.0f, -1.0f, -1.0f, 3.0f, 0.0f, -1.0f);
    // The slanted side of the first triangle reaches the top at x = -0.5, which leaves part of the
    // left half open. This one fills it; where the two overlap, both are red.
    Triangle(-1.0f, 1.0f, 0.0f, 1.0f, 0.0f, -1.0f);
    const std::vector<uint8_t> level = ReadSurface(texture->GetColorSurface(), 32, 8, 3);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 32; ++x)
            EXPECT_EQ(level[static_cast<size_t>((y * 32 + x) * 4)], x < 16 ? 255 : 0) << x << ", " << y;
    // Level 0 keeps its own clear.
    const std::vector<uint8_t> top = ReadSurface(texture->GetColorSurface(), 256, 64, 0);
    EXPECT_EQ(top[2], 255);
    EXPECT_EQ(top[0], 0);
    EXPECT_EQ(device->Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(RenderTextureGpuTest, ADepthTextureSampledShowsTheDrawnDepth)
{
    RenderTexture* texture = NewRenderTexture(64, 64);
    texture->SetColorFormat(kRTFormatDepth);
    // No separate depth buffer is asked for: the texture itself is the depth surface, which the id
    // comparison below confirms.
    texture->SetDepthFormat(kRTDepthNone);
    ASSERT_TRUE(texture->Create());
    ASSERT_EQ(texture->GetDepthSurface()->textureID, texture->GetTextureID());
    ASSERT_TRUE(RenderTexture::SetActive(texture));
    // Pixels the triangle misses keep the depth of 1 set here and are read as 255 at the end.
    device->Clear(2, ColorRGBAf{}, 1.0f, 0);
    DepthStateDesc depthDesc;
    // The triangle's only trace is its depth, so writing must be on, and a comparison that passes
    // everywhere keeps the cleared value from deciding the result.
    depthDesc.write = true;
    depthDesc.compare = 8; // always
    device->SetDepthState(device->CreateDepthState(depthDesc));
    // The lower-left half at depth 0 in clip space: 0.5 in the buffer.
    Triangle(-1.0f, -1.0f, -1.0f, 1.0f, 1.0f, -1.0f);
    ASSERT_TRUE(RenderTexture::SetActive(nullptr));
    RenderTargetSetup screen;
    screen.color[0] = gles.Color();
    screen.colorCount = 1;
    // Binds the fixture's own colour target, so the depth texture is sampled while it is not being
    // rendered to; OpenGL ES leaves the result undefined when both happen at once.
    device->ApplyRenderTargets(screen);
    device->Clear(1, ColorRGBAf{0.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0);

    // A test shader shows the depth it samples as red.
    static const std::string kText = R"(
#ifdef VERTEX
#version 300 es
void main()
{
    vec2 corner = vec2(float(gl_VertexID & 2), float((gl_VertexID << 1) & 2));
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
#endif
#ifdef FRAGMENT
#version 300 es
precision highp float;
uniform highp sampler2D _MainTex;
out vec4 fragColor;
void main() { fragColor = vec4(texture(_MainTex, gl_FragCoord.xy / 64.0).r, 0.0, 0.0, 1.0); }
#endif
)";
    GpuProgramCreateOutput samplingOutput;
    // Separate from the fixture's `parameters`, which belong to the red program.
    GpuProgramParameters samplingParameters;
    samplingOutput.parameters = &samplingParameters;
    GlslGpuProgramGLES sampling(device->Api(), kText.data(), kText.size(), samplingOutput);
    ASSERT_TRUE(sampling.IsSupported());
    const int32_t stream[] = {0xFFFF, 0, -1};
    device->SetGlslProgram(&sampling, &samplingParameters, reinterpret_cast<const uint8_t*>(stream), sizeof(stream));
    // Stops here if the sampler was not found, because Textures()[0] is read below.
    ASSERT_FALSE(samplingParameters.Textures().empty());
    TextureBinding binding;
    binding.textureID = texture->GetTextureID();
    binding.unit = samplingParameters.Textures()[0].unit;
    device->SetTextures(kShaderStageFragment, 1, &binding);
    device->DrawNullGeometry(0, 3, 1);
    const TextureGpuPixel inside = Pixel(8, 8);
    const TextureGpuPixel outside = Pixel(56, 56);
    // Pixel (8, 8) lies under the triangle and (56, 56) beyond its diagonal. A depth of 0.5 is
    // 127.5 in 8 bits, so 127 and 128 are both accepted, while the cleared depth of 1 must give
    // exactly 255.
    EXPECT_NEAR(inside[0], 128, 1);
    EXPECT_EQ(outside[0], 255);
    EXPECT_EQ(device->Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(RenderTextureGpuTest, AGrabCopiesTheTargetIntoTheGivenTextureAndRefusesItsOwnSource)
{
    RenderTexture* drawn = NewRenderTexture(64, 64);
    RenderTexture* copy = NewRenderTexture(64, 64);
    // Created by hand because this texture is never made active, which is what creates `drawn` on
    // the next line.
    ASSERT_TRUE(copy->Create());
    ASSERT_TRUE(RenderTexture::SetActive(drawn));
    device->Clear(1, ColorRGBAf{0.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0);
    Triangle(-1.0f, -1.0f, -1.0f, 1.0f, 1.0f, -1.0f);
    // Takes its pixels from the active target, which is `drawn`, and stores them in `copy`.
    copy->GrabPixels(0, 0, 64, 64);
    {
        ScopedLogCapture log;
        // Here source and destination are the same texture, and the call has to log the refusal.
        drawn->GrabPixels(0, 0, 64, 64);
        EXPECT_TRUE(log.Contains("GrabIntoRenderTexture: the destination is the render target being grabbed"));
    }
    const std::vector<uint8_t> pixels = ReadSurface(copy->GetColorSurface(), 64, 64);
    // (4, 4) is inside the red lower-left half and (60, 60) outside it, so the copy must hold both
    // the triangle and the black clear.
    EXPECT_EQ(pixels[static_cast<size_t>((4 * 64 + 4) * 4)], 255);
    EXPECT_EQ(pixels[static_cast<size_t>((60 * 64 + 60) * 4)], 0);
    EXPECT_EQ(device->Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
} // namespace
