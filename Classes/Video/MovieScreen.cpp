#include "Classes/Video/MovieScreen.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Classes/Velto/DisplayManager.h"
#include "Classes/Velto/GlesSurfaces.h"
#include "Classes/Velto/TextureCache.h"
#include "Classes/VeltoAppController/VeltoAppController.h"
#include "Classes/Video/FullScreenVideo.h"
#include "Platform/kit/GLContext.h"

MovieRect FitMovieRect(MovieFit fit, double videoWidth, double videoHeight, double screenWidth, double screenHeight)
{
    MovieRect rect{0.0, 0.0, screenWidth, screenHeight};
    if (videoWidth <= 0.0 || videoHeight <= 0.0 || screenWidth <= 0.0 || screenHeight <= 0.0 || fit == kMovieFitStretch)
        return rect;
    double scale = 1.0;
    if (fit == kMovieFitAspect)
        scale = std::min(screenWidth / videoWidth, screenHeight / videoHeight);
    else if (fit == kMovieFitFill)
        scale = std::max(screenWidth / videoWidth, screenHeight / videoHeight);
    rect.width = videoWidth * scale;
    rect.height = videoHeight * scale;
    rect.x = (screenWidth - rect.width) / 2.0;
    rect.y = (screenHeight - rect.height) / 2.0;
    return rect;
}

void MovieFrameClock::Reset()
{
    m_Player = nullptr;
    m_Item = nullptr;
    m_Reader.reset();
    m_Shown.reset();
    m_Next.reset();
    m_Failed = false;
}

bool MovieFrameClock::Restart(kit::media::Player* player)
{
    m_Reader.reset();
    m_Next.reset();
    m_Shown.reset();
    const std::shared_ptr<kit::media::PlayerItem>& item = player->CurrentItem();
    if (item == nullptr || item->Status() != kit::media::kItemReadyToPlay || item->GetAsset() == nullptr)
        return false;
    const std::vector<const kit::media::TrackDescription*> video = item->GetAsset()->Tracks(true);
    std::string error;
    std::shared_ptr<kit::media::AssetReader> reader =
        video.empty() ? nullptr : kit::media::AssetReader::Create(item->GetAsset(), &error);
    if (reader != nullptr)
    {
        reader->AddOutput(video.front(), kit::media::kPixelFormatBGRA);
        if (!reader->StartReading())
        {
            error = reader->ErrorDescription();
            reader.reset();
        }
    }
    if (reader == nullptr)
    {
        // Said once per movie: the sound plays on over the background.
        if (!video.empty())
            std::printf("[movieScreen]Error: the pictures of \"%s\" cannot be read: %s\n",
                        item->GetAsset()->URL().c_str(), error.c_str());
        m_Failed = true;
        return false;
    }
    m_Reader = std::move(reader);
    return true;
}

const kit::media::SampleBuffer* MovieFrameClock::FrameAt(kit::media::Player* player, bool* changed)
{
    if (changed != nullptr)
        *changed = false;
    if (player == nullptr)
        return nullptr;
    kit::media::PlayerItem* item = player->CurrentItem().get();
    if (player != m_Player || item != m_Item)
    {
        Reset();
        m_Player = player;
        m_Item = item;
    }
    if (m_Failed)
        return nullptr;
    const kit::media::MediaTime now = player->CurrentTime();
    // Back in time (a seek or a rewind): read again from the start.
    if (m_Shown != nullptr && kit::media::CompareTimes(now, m_Shown->presentationTime) < 0)
    {
        m_Reader.reset();
        if (changed != nullptr)
            *changed = true;
    }
    if (m_Reader == nullptr && !Restart(player))
        return nullptr;
    for (;;)
    {
        if (m_Next == nullptr)
            m_Next = m_Reader->CopyNextSampleBuffer();
        if (m_Next == nullptr || kit::media::CompareTimes(m_Next->presentationTime, now) > 0)
            break;
        m_Shown = std::move(m_Next);
        if (changed != nullptr)
            *changed = true;
    }
    return m_Shown.get();
}

namespace
{
const char* const kVertexShader = "attribute vec2 a_Position;\n"
                                  "attribute vec2 a_UV;\n"
                                  "varying vec2 v_UV;\n"
                                  "void main() { v_UV = a_UV; gl_Position = vec4(a_Position, 0.0, 1.0); }\n";
const char* const kFragmentShader = "precision mediump float;\n"
                                    "uniform sampler2D u_Frame;\n"
                                    "varying vec2 v_UV;\n"
                                    "void main() { gl_FragColor = texture2D(u_Frame, v_UV); }\n";

struct MovieScreenState
{
    std::unique_ptr<kit::GLContext> context;
    const kit::GLContext* sharedWith = nullptr;
    GLuint program = 0;
    GLint positionAttribute = -1, uvAttribute = -1, frameUniform = -1;
    GLuint framebuffer = 0;
    GLuint attachedRenderbuffer = 0;
    MovieFrameClock clock;
    // The frame's texture, made through the shell's texture cache.
    void* textureCache = nullptr;
    void* pixelBuffer = nullptr;
    void* texture = nullptr;
    uint32_t textureWidth = 0, textureHeight = 0;
    bool broken = false; // the program would not build: the window keeps its last frame
};
MovieScreenState* g_Screen = nullptr;

GLuint CompileShader(GLenum kind, const char* source)
{
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint compiled = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled == 0)
    {
        char log[512] = {};
        glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
        std::printf("[movieScreen]Error: a shader of the movie screen does not compile: %s\n", log);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

bool BuildProgram(MovieScreenState& screen)
{
    const GLuint vertex = CompileShader(GL_VERTEX_SHADER, kVertexShader);
    const GLuint fragment = CompileShader(GL_FRAGMENT_SHADER, kFragmentShader);
    if (vertex == 0 || fragment == 0)
    {
        glDeleteShader(vertex);
        glDeleteShader(fragment);
        return false;
    }
    screen.program = glCreateProgram();
    glAttachShader(screen.program, vertex);
    glAttachShader(screen.program, fragment);
    glBindAttribLocation(screen.program, 0, "a_Position");
    glBindAttribLocation(screen.program, 1, "a_UV");
    glLinkProgram(screen.program);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint linked = 0;
    glGetProgramiv(screen.program, GL_LINK_STATUS, &linked);
    if (linked == 0)
    {
        std::printf("[movieScreen]Error: the movie screen's program does not link\n");
        glDeleteProgram(screen.program);
        screen.program = 0;
        return false;
    }
    screen.positionAttribute = 0;
    screen.uvAttribute = 1;
    screen.frameUniform = glGetUniformLocation(screen.program, "u_Frame");
    return true;
}

void ReleaseFrameTexture(MovieScreenState& screen)
{
    if (screen.texture != nullptr)
        ReleaseCacheTexture(screen.texture);
    if (screen.pixelBuffer != nullptr)
        ReleasePixelBuffer(screen.pixelBuffer);
    if (screen.textureCache != nullptr)
        ReleaseTextureCache(screen.textureCache);
    screen.texture = screen.pixelBuffer = screen.textureCache = nullptr;
    screen.textureWidth = screen.textureHeight = 0;
}

// The frame into a texture of the display's share group (made in the
// display's context by the texture cache, which puts BGRA in GL's order).
bool UploadFrame(MovieScreenState& screen, const kit::media::SampleBuffer& frame)
{
    if (frame.width == 0 || frame.height == 0 ||
        frame.bgra.size() != static_cast<size_t>(frame.width) * frame.height * 4)
        return false;
    if (screen.textureCache == nullptr)
        screen.textureCache = CreateTextureCache();
    if (screen.textureCache == nullptr)
        return false;
    if (screen.texture != nullptr)
        ReleaseCacheTexture(screen.texture);
    screen.texture = nullptr;
    if (screen.pixelBuffer == nullptr || screen.textureWidth != frame.width || screen.textureHeight != frame.height)
    {
        if (screen.pixelBuffer != nullptr)
            ReleasePixelBuffer(screen.pixelBuffer);
        screen.pixelBuffer = CreatePixelBuffer(frame.width, frame.height);
        if (screen.pixelBuffer == nullptr)
            return false;
        screen.textureWidth = frame.width;
        screen.textureHeight = frame.height;
    }
    std::memcpy(PixelBufferBytes(screen.pixelBuffer), frame.bgra.data(), frame.bgra.size());
    screen.texture = CreateTextureFromImage(screen.textureCache, screen.pixelBuffer, frame.width, frame.height);
    return screen.texture != nullptr;
}
} // namespace

bool MovieScreenShowsAFrame()
{
    return g_Screen != nullptr && g_Screen->texture != nullptr;
}

void ReleaseMovieFrame()
{
    if (g_Screen == nullptr)
        return;
    ReleaseFrameTexture(*g_Screen);
    g_Screen->clock.Reset();
}

void ReleaseMovieScreen()
{
    if (g_Screen == nullptr)
        return;
    MovieScreenState* screen = g_Screen;
    g_Screen = nullptr;
    ReleaseFrameTexture(*screen);
    if (screen->context != nullptr)
    {
        {
            ScopedGLESContext scope(screen->context.get());
            if (screen->framebuffer != 0)
            {
                // The display's buffer is let go before the framebuffer, and
                // everything drawn is done before the context goes.
                glBindFramebuffer(GL_FRAMEBUFFER, screen->framebuffer);
                glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
                glBindFramebuffer(GL_FRAMEBUFFER, 0);
                glDeleteFramebuffers(1, &screen->framebuffer);
            }
            glFinish();
            if (screen->program != 0)
                glDeleteProgram(screen->program);
        }
        screen->context.reset();
    }
    delete screen;
}

bool DrawFullScreenMovie()
{
    MovieOnScreen movie;
    if (!CurrentMovieOnScreen(movie))
    {
        ReleaseMovieFrame();
        return false;
    }
    DisplayConnection* main = DisplayManager::Instance().MainDisplay();
    VeltoDisplaySurfaceBase* base = main != nullptr ? main->Surface() : nullptr;
    if (base == nullptr || (base->api != apiOpenGLES2 && base->api != apiOpenGLES3))
        return false;
    auto* surface = static_cast<VeltoDisplaySurfaceGLES*>(base);
    if (surface->context == nullptr || surface->systemColorRenderbuffer == 0 || surface->systemWidth == 0 ||
        surface->systemHeight == 0)
        return false;
    if (g_Screen != nullptr && g_Screen->broken)
        return false;
    // A context of the display's share group: the system buffer's storage and
    // the frame's texture are shared; framebuffers and every other state are
    // its own.
    if (g_Screen == nullptr || g_Screen->context == nullptr || g_Screen->sharedWith != surface->context)
    {
        ReleaseMovieScreen();
        g_Screen = new MovieScreenState();
        g_Screen->context.reset(CreateSharedGLESContext(surface->context, surface->api));
        g_Screen->sharedWith = surface->context;
        if (g_Screen->context == nullptr)
        {
            g_Screen->broken = true;
            return false;
        }
    }
    MovieScreenState& state = *g_Screen;

    bool changed = false;
    const kit::media::SampleBuffer* frame = state.clock.FrameAt(movie.player, &changed);
    if (frame == nullptr)
        ReleaseFrameTexture(state);
    else if ((changed || state.texture == nullptr) && !UploadFrame(state, *frame))
        ReleaseFrameTexture(state);

    ScopedGLESContext scope(state.context.get());
    if (state.program == 0 && !BuildProgram(state))
    {
        state.broken = true;
        return false;
    }
    if (state.framebuffer == 0)
        glGenFramebuffers(1, &state.framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, state.framebuffer);
    if (state.attachedRenderbuffer != surface->systemColorRenderbuffer)
    {
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                  surface->systemColorRenderbuffer);
        state.attachedRenderbuffer = surface->systemColorRenderbuffer;
    }
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
    {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return false;
    }
    const GLsizei width = static_cast<GLsizei>(surface->systemWidth);
    const GLsizei height = static_cast<GLsizei>(surface->systemHeight);
    glViewport(0, 0, width, height);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glClearColor(movie.background.r, movie.background.g, movie.background.b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);

    if (state.texture != nullptr && frame != nullptr)
    {
        const MovieRect rect = FitMovieRect(movie.fit, frame->width, frame->height, width, height);
        // The part of the picture on the screen, and where it lands.
        const double left = std::max(rect.x, 0.0), top = std::max(rect.y, 0.0);
        const double right = std::min(rect.x + rect.width, double(width));
        const double bottom = std::min(rect.y + rect.height, double(height));
        if (right > left && bottom > top)
        {
            const float u0 = float((left - rect.x) / rect.width), u1 = float((right - rect.x) / rect.width);
            const float v0 = float((top - rect.y) / rect.height), v1 = float((bottom - rect.y) / rect.height);
            // Clip space runs bottom to top; the picture's rows top to bottom.
            const float x0 = float(left / width * 2.0 - 1.0), x1 = float(right / width * 2.0 - 1.0);
            const float y0 = float(1.0 - top / height * 2.0), y1 = float(1.0 - bottom / height * 2.0);
            const GLfloat positions[] = {x0, y1, x1, y1, x0, y0, x1, y0};
            const GLfloat uvs[] = {u0, v1, u1, v1, u0, v0, u1, v0};
            const GLuint name = GetGLTextureFromCVTextureCache(state.texture);
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, name);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glUseProgram(state.program);
            glUniform1i(state.frameUniform, 0);
            glBindBuffer(GL_ARRAY_BUFFER, 0);
            glEnableVertexAttribArray(static_cast<GLuint>(state.positionAttribute));
            glEnableVertexAttribArray(static_cast<GLuint>(state.uvAttribute));
            glVertexAttribPointer(static_cast<GLuint>(state.positionAttribute), 2, GL_FLOAT, GL_FALSE, 0, positions);
            glVertexAttribPointer(static_cast<GLuint>(state.uvAttribute), 2, GL_FLOAT, GL_FALSE, 0, uvs);
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
            glDisableVertexAttribArray(static_cast<GLuint>(state.positionAttribute));
            glDisableVertexAttribArray(static_cast<GLuint>(state.uvAttribute));
            glBindTexture(GL_TEXTURE_2D, 0);
        }
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindRenderbuffer(GL_RENDERBUFFER, surface->systemColorRenderbuffer);
    const bool presented = state.context->PresentRenderbuffer();
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    return presented;
}
