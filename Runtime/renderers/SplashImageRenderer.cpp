/*
 * Plays a timed sequence of logos over a background colour or image, then fades that background
 * out, drawing it all as textured quads. Update, reached from IsFinished and Draw, drives the
 * sequence: it starts it through Begin and moves on by one step when the current step's time is
 * up. The selection methods describe a step in shared fields (duration, texture, coordinates,
 * aspect, tint), which Draw reads back together with the step's start. Configure has to come first
 * because it resets the object, and SetEngineLogoImage after it, or the image is lost. Times come
 * from the clock handed to Configure.
 */
#include "Runtime/renderers/SplashImageRenderer.h"

#include <algorithm>

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/camera/ImageEffects.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/graphics/BuiltinTextureSet.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/renderers/SplashScreenSettings.h"
#include "Runtime/renderers/Sprite.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/PassApplyContext.h"
#include "Runtime/shaders/ScriptMapper.h"

namespace
{
const ColorRGBAf kSplashLight(1.0f, 1.0f, 1.0f, 1.0f);
const ColorRGBAf kSplashDark(34.0f / 255.0f, 44.0f / 255.0f, 54.0f / 255.0f, 1.0f);
// Lower limit for a logo's time. It exceeds two logo fades (2 * 0.8 = 1.6 s), so even the shortest
// logo stays at full opacity for 0.4 s; a limit below 1.6 would keep such a logo from ever
// becoming opaque.
const double kSplashMinimumLogoTime = 2.0;
// Draw turns the elapsed fade time into 0..1 with a literal factor of 2.0, the inverse of this
// value, so the two have to change together.
const double kSplashFadeTime = 0.5;
// Logos fade in and out over this many seconds at each end of their time.
const double kSplashLogoFadeTime = 0.8;
const uint32_t kSplashEngineHideFlags = 61;
const uint32_t kSplashClearAll = 7; // colour, depth and stencil

// Answers null for ID 0, for an object that does not resolve and for one that is not a texture;
// the callers then draw a plain background or leave the logo out.
Texture* SplashResolveTexture(InstanceID id)
{
    Object* object = id != 0 ? ResolveInstanceID(id) : nullptr;
    return IsDerivedFrom<Texture>(object) ? static_cast<Texture*>(object) : nullptr;
}
} // namespace

// Works out the opacity and the centred rectangle of a logo at the time now. Answers false, with
// out untouched, at or beyond either end of [start, end], where the logo would be invisible.
bool PlaceSplashLogo(const Rectf& area, bool zoom, float zoomSpeed, float aspect, float scale, double now, double start,
                     double end, SplashLogoPlacement& out)
{
    // The nearer end of the interval decides the opacity. For a logo shown from 10 to 12, now =
    // 10.4 gives min(0.4, 1.6) / 0.8 = 0.5, and now = 11 gives 1.25, clamped to 1.
    const double alpha = std::clamp(std::min(now - start, end - now) / kSplashLogoFadeTime, 0.0, 1.0);
    // Written as a negated comparison so that a NaN is turned away too.
    if (!(alpha > 0.0))
        return false;
    out.alpha = float(alpha);
    // Zoomed logos grow towards full size as their time runs out.
    const float k = scale * (zoom ? float(1.0 / ((end - now) * zoomSpeed * 0.05 + 1.0)) : 1.0f);
    float w = k * area.width;
    float h = k * area.height;
    const float centreX = area.x + area.width * 0.5f;
    const float centreY = area.y + area.height * 0.5f;
    // Shrinks one side so that the logo keeps its width / height ratio inside the area. With w = h
    // = 100 and aspect 2, h * aspect is 200, not below w, so h becomes 50. An aspect of zero or
    // less leaves the logo stretched over the scaled area.
    if (aspect > 0.0f)
    {
        if (h * aspect < w)
            w = h * aspect;
        else
            h = w / aspect;
    }
    out.rect = Rectf(centreX - w * 0.5f, centreY - h * 0.5f, w, h);
    return true;
}

// The sprite's texture rectangle in the texture's coordinates; the texture
// has a non-zero size.
Rectf GetSpriteUVRect(const Sprite& sprite, const Texture2D& texture)
{
    const float w = float(texture.GetDataWidth());
    const float h = float(texture.GetDataHeight());
    const Rectf& r = sprite.GetRenderData().textureRect;
    return Rectf(r.x / w, r.y / h, r.width / w, r.height / h);
}

// Cuts the coordinates down to a centred part with the shape of the target, so the image fills it
// undistorted. An image of aspect 2 on a 1000 x 1000 target keeps 1000 / 2000 = half its width and
// its full height. A ratio or size that is not positive returns the coordinates uncropped, which
// also keeps the divisions below from dividing by zero.
Rectf CropSplashBackgroundUVs(const Rectf& uvs, float imageAspect, float width, float height)
{
    float widthFraction = 1.0f;
    float heightFraction = 1.0f;
    if (!(imageAspect > 0.0f) || !(width > 0.0f) || !(height > 0.0f))
        return uvs;
    if (width > imageAspect * height)
        heightFraction = imageAspect * height / width;
    else
        widthFraction = width / (imageAspect * height);
    const float w = uvs.width * widthFraction;
    const float h = uvs.height * heightFraction;
    return Rectf(uvs.x + (uvs.width - w) * 0.5f, uvs.y + (uvs.height - h) * 0.5f, w, h);
}

// The settings are kept by pointer and read again during updates and drawing, so they have to
// outlive their use here. A null clock selects ElapsedRealtime.
void SplashImageRenderer::Configure(const SplashScreenSettings* settings, InstanceID engineLogo, float engineLogoAspect,
                                    ElapsedRealtimeClock clock)
{
    // The material outlives a configuration: it belongs to the device.
    const InstanceID material = m_GUIMaterial;
    *this = SplashImageRenderer();
    m_GUIMaterial = material;
    m_Settings = settings;
    m_EngineLogo = engineLogo;
    m_EngineLogoAspect = engineLogoAspect;
    m_Clock = clock != nullptr ? clock : &ElapsedRealtime;
}

void SplashImageRenderer::SetEngineLogoImage(InstanceID texture, const Rectf& uvs)
{
    m_EngineLogoTexture = texture;
    m_EngineLogoUVs = uvs;
}

bool SplashImageRenderer::IsEnabled() const
{
    return m_Settings != nullptr && m_Settings->m_ShowVeltoSplashScreen;
}

// Starts the clock of the whole sequence and of its first step, picks the zoom speeds and selects
// the first logo.
void SplashImageRenderer::Begin()
{
    m_State = kShowingLogos;
    m_StepStart = m_SplashStart = m_Clock();
    if (m_Settings == nullptr)
        return;
    switch (m_Settings->m_SplashScreenAnimation)
    {
    case 1:
        m_BackgroundZoomSpeed = 0.2f;
        m_LogoZoomSpeed = 0.6f;
        break;
    case 2:
        m_BackgroundZoomSpeed = m_Settings->m_SplashScreenBackgroundAnimationZoom;
        m_LogoZoomSpeed = m_Settings->m_SplashScreenLogoAnimationZoom;
        break;
    default:
        m_BackgroundZoomSpeed = m_LogoZoomSpeed = 0.0f;
        break;
    }
    if (m_EngineLogo == 0)
        return; // without the engine logo nothing is shown
    m_TotalLogoTime = 0.0;
    bool listHasEngineLogo = false;
    for (const SplashScreenLogo& entry : m_Settings->m_SplashScreenLogos)
    {
        // The total has to use the same lower limit as the single steps, since the background zoom
        // and the engine logo strip run over it. Durations of 1 and 3 s add up to 2 + 3 = 5.
        m_TotalLogoTime += std::max(double(entry.duration), kSplashMinimumLogoTime);
        listHasEngineLogo |= entry.logo.instanceID == m_EngineLogo;
    }
    m_TotalLogoTime = std::max(m_TotalLogoTime, kSplashMinimumLogoTime);
    // The strip shows the engine logo alongside the project logos, so it is left out when the list
    // already gives that logo a step of its own.
    m_EngineLogoStrip = m_Settings->m_ShowVeltoSplashLogo && !listHasEngineLogo;
    m_LogoIndex = 0;
    // With an empty list the engine logo becomes the single step. The index stays 0, so the next
    // advance asks for entry 1, finds none and starts the fade.
    if (!SelectSplashLogo(0) && m_Settings->m_ShowVeltoSplashLogo)
    {
        m_EngineLogoStrip = false;
        SelectEngineSplashLogo(nullptr);
    }
}

// Fills the step fields from a list entry. False means that there is no such entry, not that the
// logo failed to load; the step duration is then left for the caller to set.
bool SplashImageRenderer::SelectSplashLogo(int32_t index)
{
    m_ShowingEngineLogo = false;
    if (m_Settings == nullptr || index < 0 || size_t(index) >= m_Settings->m_SplashScreenLogos.size())
    {
        m_HasLogo = false;
        m_LogoTexture = 0;
        return false;
    }
    const SplashScreenLogo& entry = m_Settings->m_SplashScreenLogos[size_t(index)];
    // The test against zero keeps an entry without a logo from being taken for the engine logo.
    if (entry.logo.instanceID != 0 && entry.logo.instanceID == m_EngineLogo)
    {
        SelectEngineSplashLogo(&entry);
        return true;
    }
    // A project logo is a sprite: its texture, with the sprite's texture
    // rectangle as coordinates. One that does not resolve keeps its time
    // with nothing drawn.
    m_HasLogo = false;
    m_LogoTexture = 0;
    m_LogoTint = kSplashLight;
    const auto* sprite = ObjectCast<Sprite>(ResolveInstanceID(entry.logo.instanceID));
    const Texture2D* texture = sprite != nullptr ? sprite->GetRenderData().ResolveTexture() : nullptr;
    if (texture != nullptr && texture->GetDataWidth() > 0 && texture->GetDataHeight() > 0)
    {
        m_HasLogo = true;
        m_LogoTexture = texture->GetInstanceID();
        m_LogoUVs = GetSpriteUVRect(*sprite, *texture);
        // The shape comes from the sprite's own rectangle, while the coordinates come from its
        // texture rectangle. A sprite without height counts as square.
        m_LogoAspect = sprite->m_Rect.height > 0.0f ? sprite->m_Rect.width / sprite->m_Rect.height : 1.0f;
    }
    m_StepDuration = std::max(double(entry.duration), kSplashMinimumLogoTime);
    return true;
}

// A null entry stands for the engine logo outside the list and gets the minimum time. The ID
// compared with the list entries and the texture drawn are separate fields, set by Configure and
// SetEngineLogoImage.
void SplashImageRenderer::SelectEngineSplashLogo(const SplashScreenLogo* entry)
{
    m_StepDuration = std::max(entry != nullptr ? double(entry->duration) : 0.0, kSplashMinimumLogoTime);
    m_LogoAspect = m_EngineLogoAspect;
    m_HasLogo = m_EngineLogo != 0;
    m_LogoTexture = m_EngineLogoTexture;
    m_LogoUVs = m_EngineLogoUVs;
    m_ShowingEngineLogo = true;
    m_LogoTint = m_Settings != nullptr && m_Settings->m_SplashScreenLogoStyle != 0 ? kSplashLight : kSplashDark;
}

// Advances by at most one step per call, and not at all while paused or finished. Calling it
// several times in a frame is harmless, as a new step first has to run its own time.
void SplashImageRenderer::Update()
{
    if (m_Paused || m_State == kFinished)
        return;
    if (m_State == kNotStarted)
        Begin();
    const double now = m_Clock();
    if (now - m_StepStart < m_StepDuration)
        return;
    if (m_State == kShowingLogos)
    {
        // Running out of entries turns the step into the closing fade, which has no logo.
        ++m_LogoIndex;
        if (!SelectSplashLogo(m_LogoIndex))
        {
            m_State = kFadingOut;
            m_StepDuration = kSplashFadeTime;
        }
    }
    else if (m_State == kFadingOut)
    {
        m_State = kFinished;
    }
    // The next step counts from now and not from the planned end of the last one, so a late frame
    // delays the following logos instead of cutting them short. A 2 s step begun at 10 and noticed
    // at 12.3 makes the next one start at 12.3.
    m_StepStart = now;
}

// Also advances the sequence, except before the start: there it reports a disabled splash as
// finished and leaves an enabled one for Draw to begin.
bool SplashImageRenderer::IsFinished()
{
    if (m_State == kNotStarted)
        return !IsEnabled();
    Update();
    return m_State == kFinished;
}

// Cuts the logos short from whatever state the sequence is in; Update finishes it once the fade
// time has passed.
void SplashImageRenderer::BeginFadeOut()
{
    m_State = kFadingOut;
    m_StepDuration = kSplashFadeTime;
    m_StepStart = m_Clock();
}

// A repeated call with the same value is ignored, since a second pause would overwrite the pause
// time. For a step begun at 10, paused at 11 and resumed at 15, the start moves to 14, so 1 s
// still counts as elapsed.
void SplashImageRenderer::SetPaused(bool paused)
{
    if (paused == m_Paused)
        return;
    if (paused)
    {
        m_PauseTime = m_Clock();
    }
    else
    {
        // The paused interval does not count towards the current step.
        m_StepStart += m_Clock() - m_PauseTime;
    }
    m_Paused = paused;
}

// An image gets a white tint, so its colours stay as they are. Without one, the configured colour
// is moved away from the logo's brightness, as far as the overlay opacity asks.
ColorRGBAf SplashImageRenderer::GetBackgroundColor(bool hasImage) const
{
    if (hasImage || m_Settings == nullptr)
        return kSplashLight;
    ColorRGBAf c = m_Settings->m_SplashScreenBackgroundColor;
    const float o = m_Settings->GetOverlayOpacity();
    if (!(o > 0.0f))
        return c;
    if (m_Settings->m_SplashScreenLogoStyle == 1)
    {
        // At full opacity the brightest channel ends at 0.5: for m = 0.8, k = 1 - 0.5 / 0.8 =
        // 0.375 and 0.8 * 0.625 = 0.5. Alpha moves towards 1 by the same share.
        const float m = std::max(std::max(c.r, c.g), c.b);
        if (m > 0.5f)
        {
            // Darkened, so that a light logo stands out.
            const float k = (1.0f - 0.5f / m) * o;
            return ColorRGBAf(c.r * (1.0f - k), c.g * (1.0f - k), c.b * (1.0f - k), k + c.a * (1.0f - k));
        }
        return c;
    }
    // The mirror case raises the darkest channel to 0.5 at full opacity: m = 0.2 gives k = 0.375
    // and 0.375 + 0.2 * 0.625 = 0.5. As m is below 0.5 here, the divisor 1 - m cannot reach zero.
    const float m = std::min(std::min(c.r, c.g), c.b);
    if (m < 0.5f)
    {
        // Brightened towards white, alpha included.
        const float k = (1.0f - 0.5f / (1.0f - m)) * o;
        return ColorRGBAf(k + c.r * (1.0f - k), k + c.g * (1.0f - k), k + c.b * (1.0f - k), k + c.a * (1.0f - k));
    }
    return c;
}

// The portrait image is an optional variant for targets taller than wide; without a landscape
// image neither is used. True says that an ID was chosen, and Draw still has to resolve it.
bool SplashImageRenderer::SelectBackgroundImage(float width, float height, InstanceID& image, Rectf& uvs) const
{
    image = 0;
    if (m_Settings == nullptr || m_Settings->GetBackgroundLandscape() == 0)
        return false;
    const bool portrait = height > width && m_Settings->GetBackgroundPortrait() != 0;
    image = portrait ? m_Settings->GetBackgroundPortrait() : m_Settings->GetBackgroundLandscape();
    const float aspect =
        portrait ? m_Settings->GetBackgroundPortraitAspect() : m_Settings->GetBackgroundLandscapeAspect();
    uvs = CropSplashBackgroundUVs(portrait ? m_Settings->GetBackgroundPortraitUvs()
                                           : m_Settings->GetBackgroundLandscapeUvs(),
                                  aspect, width, height);
    return true;
}

void SplashImageRenderer::RenderFrame()
{
    // IsFinished may move the state on, so it has to run before the state is compared. During the
    // fade nothing is cleared, which leaves the target's contents beneath the fading background.
    if (!IsFinished())
        Draw(m_State < kFadingOut);
}

void SplashImageRenderer::Draw(bool clear)
{
    Update();
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr || !device->IsValidState() || m_Settings == nullptr)
        return;
    // The frame is ended below only if it was begun here, so the splash can also be drawn inside a
    // caller's frame.
    const bool beganFrame = !device->IsInsideFrame();
    if (beganFrame)
        device->BeginFrame();
    if (clear)
        device->Clear(kSplashClearAll, m_Settings->m_SplashScreenBackgroundColor, 1.0f, 0);
    const GfxRect savedViewport = device->GetViewport();
    const float width = float(device->GetActiveTargetWidth());
    const float height = float(device->GetActiveTargetHeight());
    {
        DeviceMatrixScope matrices(*device);
        SetFullScreenViewport(*device, width, height);
        Matrix4x4f identity;
        identity.MakeIdentity();
        device->SetWorldMatrixAndType(identity, 0);
        // The Update at the top may just have ended the sequence; then no quad is drawn, but the
        // viewport and frame are still put back.
        if (m_State != kFinished)
        {
            const double now = m_Clock();
            InstanceID imageID = 0;
            Rectf imageUVs(0.0f, 0.0f, 1.0f, 1.0f);
            Texture* image =
                SelectBackgroundImage(width, height, imageID, imageUVs) ? SplashResolveTexture(imageID) : nullptr;
            ColorRGBAf tint = GetBackgroundColor(image != nullptr);
            if (m_State == kFadingOut && !m_Paused)
            {
                // Smooth fade with a level start and end. After 0.25 s, t is 0.5 and the alpha 1 -
                // (0.75 - 0.25) = 0.5. It replaces the tint's own alpha.
                const double t = std::clamp(2.0 * std::min(now - m_StepStart, kSplashFadeTime), 0.0, 1.0);
                tint.a = float(1.0 - (3.0 * t * t - 2.0 * t * t * t));
            }
            if (image != nullptr)
            {
                // The image slowly zooms in over the whole logo time.
                const double z = m_BackgroundZoomSpeed * 0.05;
                const double total = m_TotalLogoTime;
                // A shrinking coordinate rectangle enlarges the image. The scale is 1 at the start
                // and 1 / (z * total + 1) at the end of the logo time: speed 0.2 over 10 s gives z
                // = 0.01 and a final scale of 1 / 1.1, about 0.91.
                const double scale = (z * (total - (now - m_SplashStart)) + 1.0) / (z * total + 1.0);
                const float w = float(imageUVs.width * scale);
                const float h = float(imageUVs.height * scale);
                const Rectf zoomed(imageUVs.x + (imageUVs.width - w) * 0.5f, imageUVs.y + (imageUVs.height - h) * 0.5f,
                                   w, h);
                DrawSplashQuad(Rectf(0.0f, 0.0f, width, height), image, tint, zoomed);
            }
            else
            {
                DrawSplashQuad(Rectf(0.0f, 0.0f, width, height), GetBuiltinWhiteTexture(), tint,
                               Rectf(0.0f, 0.0f, 1.0f, 1.0f));
            }
            if (m_State == kShowingLogos)
            {
                const float m = std::min(width, height);
                // A centred area that keeps half of the margin left by the largest square. At 1920
                // x 1080 it is x = 210, width 1500 and the full height, with its centre at 960.
                const Rectf area((width - m) / 4.0f, (height - m) / 4.0f, (width + m) / 2.0f, (height + m) / 2.0f);
                Texture* logo = SplashResolveTexture(m_LogoTexture);
                const double stepEnd = m_StepStart + m_StepDuration;
                if (m_EngineLogoStrip)
                {
                    // The area is split by height: the step's logo gets the part from 0.25 to 1,
                    // the engine logo the band from 0.15 to 0.25. The latter is timed over the
                    // whole logo time, so it does not fade with each step.
                    DrawSplashLogo(Rectf(area.x, area.y + 0.25f * area.height, area.width, 0.75f * area.height), logo,
                                   m_LogoUVs, true, m_LogoTint, m_LogoAspect, 0.8f, now, m_StepStart, stepEnd);
                    const ColorRGBAf engineTint = m_Settings->m_SplashScreenLogoStyle != 0 ? kSplashLight : kSplashDark;
                    DrawSplashLogo(Rectf(area.x, area.y + 0.15f * area.height, area.width, 0.1f * area.height),
                                   SplashResolveTexture(m_EngineLogoTexture), m_EngineLogoUVs, false, engineTint,
                                   m_EngineLogoAspect, 1.0f, now, m_SplashStart, m_SplashStart + m_TotalLogoTime);
                }
                else
                {
                    DrawSplashLogo(area, logo, m_LogoUVs, true, m_LogoTint, m_LogoAspect, 0.8f, now, m_StepStart,
                                   stepEnd);
                }
            }
        }
    }
    device->SetViewport(savedViewport);
    if (beganFrame)
        device->EndFrame();
}

void SplashImageRenderer::DrawSplashLogo(const Rectf& area, Texture* texture, const Rectf& uvs, bool zoom,
                                         ColorRGBAf color, float aspect, float scale, double now, double start,
                                         double end)
{
    SplashLogoPlacement placement;
    if (texture == nullptr || !PlaceSplashLogo(area, zoom, m_LogoZoomSpeed, aspect, scale, now, start, end, placement))
        return;
    // The fade replaces the tint's alpha rather than multiplying it.
    color.a = placement.alpha;
    DrawSplashQuad(placement.rect, texture, color, uvs);
}

void SplashImageRenderer::DrawSplashQuad(const Rectf& rect, Texture* texture, const ColorRGBAf& color, const Rectf& uvs)
{
    GfxDevice* device = CurrentGfxDevice();
    PassApplyContext* context = GetGlobalPassApplyContext();
    if (device == nullptr || context == nullptr)
        return;
    // The material is held by instance ID and looked up for each quad, so one that has gone since
    // the last draw is simply created again.
    auto* material = static_cast<Material*>(FindInstanceIDInMemory(m_GUIMaterial));
    if (!IsDerivedFrom<Material>(material))
    {
        Shader* shader = ScriptMapper::FindShader("Hidden/Internal-GUITexture");
        if (shader == nullptr)
        {
            // Once per configuration, not every frame.
            if (!m_ReportedMissingShader)
                VELTO_LOG_ERROR("The splash screen cannot draw: shader Hidden/Internal-GUITexture is missing.");
            m_ReportedMissingShader = true;
            return;
        }
        material = Material::CreateWithShader(shader, kSplashEngineHideFlags);
        m_GUIMaterial = material->GetInstanceID();
    }
    static const FastPropertyName s_MainTex("_MainTex");
    // All quads share this material, so the texture has to be set before the pass is applied, and
    // the pass applied again for each quad.
    material->SetTexture(s_MainTex, texture);
    const uint32_t channels = material->ApplyPass(0, *context);
    if (channels == 0xFFFFFFFFu)
        return; // no pass to draw with
    device->ImmediateBegin(kPrimitiveQuads, int32_t(channels));
    // The shader doubles the colour.
    device->ImmediateColor(color.r * 0.5f, color.g * 0.5f, color.b * 0.5f, color.a * 0.5f);
    // The corners run round the edge of the rectangle, as a quad primitive needs; swapping two
    // neighbours would make it cross itself.
    const float corners[4][4] = {{rect.x, rect.y, uvs.x, uvs.y},
                                 {rect.x, rect.y + rect.height, uvs.x, uvs.y + uvs.height},
                                 {rect.x + rect.width, rect.y + rect.height, uvs.x + uvs.width, uvs.y + uvs.height},
                                 {rect.x + rect.width, rect.y, uvs.x + uvs.width, uvs.y}};
    for (const auto& corner : corners)
    {
        device->ImmediateTexCoordAll(corner[2], corner[3], 0.0f);
        device->ImmediateVertex(corner[0], corner[1], 0.0f);
    }
    device->ImmediateEnd();
}

// Can be called repeatedly: the ID is cleared, and a later quad creates a new material.
void SplashImageRenderer::ReleaseDrawingResources()
{
    if (Object* material = FindInstanceIDInMemory(m_GUIMaterial))
        DestroyObject(material);
    m_GUIMaterial = 0;
}

SplashImageRenderer& GetSplashImageRenderer()
{
    static SplashImageRenderer s_Splash;
    return s_Splash;
}
