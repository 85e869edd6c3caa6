// Textures on the recording device (its call log off):
// - a 16 x 16 region copy between two readable 64 x 64 RGBA32 textures with
//   every check and the readable pixels kept in step, against the device's
//   region copy call alone;
// - BuiltinTextureSet::Create (objects, texel generation, uploads and
//   bindings) against generating the same texel bytes into a plain buffer.
// Each case checks what it produced. Ratios are printed at the end.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Benchmarks/BaselineRatios.h"
#include "Benchmarks/BenchmarkMain.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/graphics/BuiltinTextureSet.h"
#include "Runtime/graphics/Cubemap.h"
#include "Runtime/graphics/CubemapArray.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/graphics/Texture2DArray.h"
#include "Runtime/graphics/Texture3D.h"
#include "Runtime/graphics/TextureCopy.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"

namespace
{
const TestClassRegistration s_RegisterTextureVariantBenchClasses(
    []
    {
        Texture::RegisterClass();
        Texture2D::RegisterClass();
        Cubemap::RegisterClass();
        Texture2DArray::RegisterClass();
        Texture3D::RegisterClass();
        CubemapArray::RegisterClass();
    });

RecordingGfxDevice* s_Device = nullptr;
Texture2D* s_Source = nullptr;
Texture2D* s_Destination = nullptr;

void TextureBenchRequire(bool condition, const char* what)
{
    if (!condition)
    {
        std::fprintf(stderr, "TextureVariantBenchmarks: %s\n", what);
        std::abort();
    }
}

// Makes a readable 64 x 64 texture and fills its pixel store directly. No upload follows the fill,
// so only the store is known to hold the new value.
Texture2D* TextureBenchNew(uint8_t fill)
{
    auto* texture = static_cast<Texture2D*>(
        Object::Produce(Texture2D::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    TextureBenchRequire(texture->InitTexture(64, 64, static_cast<int32_t>(TextureFormat::RGBA32), 0, 1, -1),
                        "no texture");
    // The length is written out as 64 x 64 x 4 = 16384 bytes. It has to follow the size and format
    // given to InitTexture, or the fill would miss part of the store or run past it.
    std::memset(texture->GetStore()->GetData(), fill, 64 * 64 * 4);
    return texture;
}

void TextureBenchPrepare()
{
    EnsureObjectModelForTests();
    // The builtin names the set binds to.
    if (!IsPropertyNameTableCreated())
        InitPropertyNameTable();
    // The capabilities are filled in by hand before any texture is created, so that what gets made
    // does not depend on the machine running the benchmark.
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.maxTextureSize = 4096;
    caps.npotTextureSupport = 2;
    for (bool& supported : caps.textureFormatSupported)
        supported = true;
    caps.texture3DSupported = true;
    caps.texture2DArraySupported = true;
    caps.cubemapArraySupported = true;
    caps.maxTextureArraySlices = 64;
    s_Device = new RecordingGfxDevice();
    s_Device->m_LogCalls = false;
    SetCurrentGfxDevice(s_Device);
    // The two fills differ, so a byte of 0x11 in the destination can only have come from the
    // source.
    s_Source = TextureBenchNew(0x11);
    s_Destination = TextureBenchNew(0x22);
}

void BM_ValidatedRegionCopy(benchmark::State& state)
{
    // The 16 x 16 block goes from (8, 8) to (40, 40). It ends at 56 on both axes, inside the 64
    // texels.
    for (auto _ : state)
        TextureBenchRequire(CopyTexture(s_Source, 0, 0, 8, 8, 16, 16, s_Destination, 0, 0, 40, 40),
                            "the copy was refused");
    // Address of the first copied texel: row 40, column 40 is texel 2600, at byte 10400.
    const uint8_t* copied = s_Destination->GetStore()->GetData() + (40 * 64 + 40) * 4;
    TextureBenchRequire(copied[0] == 0x11, "the readable pixels were not copied");
}
BENCHMARK(BM_ValidatedRegionCopy);

void BM_DeviceRegionCopyAlone(benchmark::State& state)
{
    // The IDs are fetched before the loop, so that only the device call is timed. Its region must
    // stay equal to the one in BM_ValidatedRegionCopy for the ratio to mean anything.
    const int32_t source = s_Source->GetTextureID();
    const int32_t destination = s_Destination->GetTextureID();
    for (auto _ : state)
        s_Device->CopyTextureRegion(source, 0, 0, 8, 8, 16, 16, destination, 0, 0, 40, 40);
    TextureBenchRequire(source != destination, "one texture on both sides");
}
BENCHMARK(BM_DeviceRegionCopyAlone);

void BM_BuiltinTextureSetCreate(benchmark::State& state)
{
    for (auto _ : state)
    {
        TextureBenchRequire(BuiltinTextureSet::Create(), "the set was not made");
        // Destroying the set has no counterpart in the baseline, so it is left out of the time. It
        // still has to happen before the next Create.
        state.PauseTiming();
        BuiltinTextureSet::Destroy();
        state.ResumeTiming();
    }
    // The loop leaves no set alive, so one more is made, outside the timing, to check the default
    // cube.
    TextureBenchRequire(BuiltinTextureSet::Create(), "the set was not made");
    TextureBenchRequire(GetDefaultTextureID(4) != 0, "no default cube");
    BuiltinTextureSet::Destroy();
}
BENCHMARK(BM_BuiltinTextureSetCreate);

// The same texels into one plain buffer: the colours, ramps, rotations,
// halo, attenuation, cubes, defaults, dither patterns and specular lookup
// (16-bit lookups, as the set makes them on this device).
void BM_BuiltinTexelsIntoABuffer(benchmark::State& state)
{
    std::vector<uint8_t> bytes;
    for (auto _ : state)
    {
        // Clearing keeps the capacity, so after the first pass the buffer no longer has to grow.
        bytes.clear();
        // Appends `count` texels of four bytes, lowest byte first: 0x7FFF7F7F becomes 7F 7F FF 7F.
        const auto solid = [&](int32_t count, uint32_t value)
        {
            for (int32_t i = 0; i < count; ++i)
                for (int32_t c = 0; c < 4; ++c)
                    bytes.push_back(static_cast<uint8_t>(value >> (8 * c)));
        };
        solid(16, 0x7FFF7F7Fu);
        solid(16, 0xFFFFFFFFu);
        solid(16, 0u);
        // Made again in each pass, so that the angles, and with them the byte checked at the end,
        // are the same every time.
        RandomState random = MakeBuiltinRotationRandom();
        for (int32_t i = 0; i < 256; ++i)
        {
            // The low 23 bits divided by 2^23 give a fraction from 0 up to but not including 1,
            // which is scaled to a full turn. 0x400000 gives 0.5 and so half a turn.
            const float angle = static_cast<float>(random.Next() & 0x7FFFFFu) * (1.0f / 8388608.0f) * 6.2831855f;
            const auto unit = [](float v)
            {
                // Maps -1..1 to a byte with rounding: -1 gives 0, 0 gives 128 and 1 gives 255. The
                // clamp keeps rounding errors of sine and cosine inside that range.
                return static_cast<uint8_t>(
                    static_cast<int32_t>(std::fmin(std::fmax(v * 0.5f + 0.5f, 0.0f), 1.0f) * 255.0f + 0.5f));
            };
            // The cosine is used twice: the four bytes are cos, -sin, sin, cos, a 2 x 2 rotation.
            // Angle 0 gives 255, 128, 128, 255.
            const uint8_t c = unit(std::cos(angle));
            bytes.push_back(c);
            bytes.push_back(unit(-std::sin(angle)));
            bytes.push_back(unit(std::sin(angle)));
            bytes.push_back(c);
        }
        solid(16 + 5, 0x000000FFu);
        solid(16, 0x7F7F7F7Fu);
        // Multiplying by 0x01010101 repeats x in all four bytes, so x = 128 gives 0x80808080. With
        // x at most 255 nothing carries into the next byte.
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 256; ++x)
                solid(1, 0x01010101u * static_cast<uint32_t>(x));
        for (int32_t y = 0; y < 64; ++y)
            for (int32_t x = 0; x < 64; ++x)
            {
                // The half texel centres the halo between columns 31 and 32, which get -1/64 and
                // +1/64. In the corners the squared distance is about 1.94, and fmin holds it at 1
                // so that the texel is 0, not negative.
                const float fx = (static_cast<float>(x - 32) + 0.5f) / 32.0f;
                const float fy = (static_cast<float>(y - 32) + 0.5f) / 32.0f;
                bytes.push_back(static_cast<uint8_t>((1.0f - std::fmin(fx * fx + fy * fy, 1.0f)) * 255.0f + 0.5f));
            }
        for (int32_t x = 0; x < 1024; ++x)
        {
            // The last entry is forced to 0, so the attenuation ends at nothing whatever the curve
            // gives there.
            const float v = x < 1023 ? LightAttenuationCurve(static_cast<float>(x) / 1024.0f) : 0.0f;
            // Rounded to 16 bits and stored low byte first: 0.5 becomes 0x8000, written as 00 80.
            const auto stored = static_cast<uint16_t>(v * 65535.0f + 0.5f);
            bytes.push_back(static_cast<uint8_t>(stored));
            bytes.push_back(static_cast<uint8_t>(stored >> 8));
        }
        solid(6, 0u);
        solid(256, 0x80808080u);
        solid(1 + 1 + 6 + 6, 0x80808080u);
        // The dither patterns, once for the 2D mask and once for the volume.
        static const int32_t kRank[16] = {0, 9, 3, 9, 9, 4, 9, 7, 2, 9, 1, 9, 9, 6, 9, 5};
        for (int32_t copy = 0; copy < 2; ++copy)
        {
            uint8_t patterns[256];
            // For step i the first half lights the i pixels whose rank is below i, and the
            // mirrored block lights the other 16 - i. Step 3 lights 3 pixels at offset 48 and 13
            // at offset 192.
            for (int32_t i = 0; i < 8; ++i)
                for (int32_t j = 0; j < 16; ++j)
                {
                    patterns[16 * i + j] = kRank[j] < i ? 255 : 0;
                    patterns[240 - 16 * i + j] = kRank[j] >= i ? 255 : 0;
                }
            bytes.insert(bytes.end(), patterns, patterns + 256);
        }
        for (int32_t y = 0; y < 64; ++y)
            for (int32_t x = 0; x < 256; ++x)
            {
                const float n = std::pow(static_cast<float>(x) / 255.0f, 0.25f);
                // Dividing by 63.5 keeps r below 1, at most about 0.992.
                const float r = static_cast<float>(y) / 63.5f;
                // The logarithm's argument runs from 0.998 down to about 0.038. It never reaches
                // 1, so the logarithm is never 0 and the division below is defined. The exponent p
                // falls from about 3 million in the first row to about 1.1 in the last.
                float p = std::log2((1.0f - r) * 0.968f + 0.03f);
                p = (10.0f / p) * (10.0f / p) * 0.25f;
                const float v =
                    std::fmin(std::fmax(std::pow(n, p) * ((p + 2.0f) / 6.2831855f) / 445.72195f, 0.0f), 1.0f);
                // The sRGB transfer curve: linear near black, a power of 1/2.4 above. As v is
                // already clamped to 0..1, the result fits the 16-bit conversion.
                const float encoded = v <= 0.0031308f ? v * 12.92f : 1.055f * std::pow(v, 0.4166667f) - 0.055f;
                const auto stored = static_cast<uint16_t>(encoded * 65535.0f + 0.5f);
                bytes.push_back(static_cast<uint8_t>(stored));
                bytes.push_back(static_cast<uint8_t>(stored >> 8));
            }
        benchmark::DoNotOptimize(bytes.data());
    }
    // The specular lookup alone is 256 x 64 x 2 = 32768 bytes, which does not pass this strict
    // test. A full pass writes 43940.
    TextureBenchRequire(bytes.size() > 32 * 1024, "too few texel bytes");
    // Byte 192 is the cosine of the first rotation, right after three solids of 16 texels at 4
    // bytes. Changing those solids moves it.
    TextureBenchRequire(bytes[64 * 3] == 17, "the rotation texels differ from the set's");
}
BENCHMARK(BM_BuiltinTexelsIntoABuffer);
} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksWithRatios(argc, argv,
                                   {{"BM_ValidatedRegionCopy", "BM_DeviceRegionCopyAlone"},
                                    {"BM_BuiltinTextureSetCreate", "BM_BuiltinTexelsIntoABuffer"}},
                                   &TextureBenchPrepare);
}
