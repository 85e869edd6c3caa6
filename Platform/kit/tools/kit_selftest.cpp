// kit_selftest: checks the kit's GL core end to end. A 667 x 375-point layer at
// scale 2 on the main screen gets its storage from a context of the chosen API,
// is cleared red with its top left quarter green and presented from a
// display-link tick; the captured image (and with --windowed, the window's
// image, written to --png, and what the X server shows in the window) must
// be opaque red with the green quarter at the top left. --present shm or swap
// demands how the window shows frames: from a shared image (software drivers
// on a local display) or through the EGL surface's swap.
// Exit status 0 on success.
#include <SDL2/SDL.h>
#include <png.h>

#include <GLES3/gl3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Platform/kit/Application.h"
#include "Platform/kit/Clock.h"
#include "Platform/kit/Device.h"
#include "Platform/kit/DisplayLink.h"
#include "Platform/kit/GLContext.h"
#include "Platform/kit/GLLayer.h"
#include "Platform/kit/NativeWindow.h"
#include "Platform/kit/RunLoop.h"
#include "Platform/kit/Touch.h"
#include "Platform/kit/View.h"

namespace
{
// Expects rgba to hold width * height * 4 bytes, top row first, and hands it to libpng one row at
// a time. True only when both the encoding and the closing of the file succeed.
bool WritePng(const std::string& path, const std::vector<uint8_t>& rgba, int width, int height)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    bool ok = false;
    // libpng reports an error by jumping back to this setjmp, which then returns non-zero. The
    // block is skipped that time, ok is still false, and the clean-up below runs as usual.
    if (info != nullptr && setjmp(png_jmpbuf(png)) == 0)
    {
        png_init_io(png, file);
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                     PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < height; ++y)
            png_write_row(png, &rgba[static_cast<size_t>(y) * static_cast<size_t>(width) * 4]);
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    // fclose stands first so that the file is closed even when encoding failed. It also writes out
    // what is still buffered, so a full disk can show up only here.
    return std::fclose(file) == 0 && ok;
}

// Each callback adds one word, so main can compare the whole string at once: a missing, repeated
// or misplaced event changes it. The last word carries no trailing space.
struct TraceDelegate : kit::ApplicationDelegate
{
    std::string trace;
    void DidBecomeActive(kit::Application&) override { trace += "active "; }
    void WillResignActive(kit::Application&) override { trace += "resign "; }
    void DidEnterBackground(kit::Application&) override { trace += "background "; }
    void WillEnterForeground(kit::Application&) override { trace += "foreground "; }
    void WillTerminate(kit::Application&) override { trace += "terminate"; }
};

// SDL copies the event into its queue, so the local may go away at once. Nothing acts on it until
// the queue is pumped.
void PushWindowEvent(Uint8 kind)
{
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = kind;
    SDL_PushEvent(&event);
}

// Press and release share one position, so the pair is a tap without movement.
void PushLeftButton(Uint32 type)
{
    SDL_Event event{};
    event.type = type;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.button.x = 10;
    event.button.y = 10;
    SDL_PushEvent(&event);
}

// Keeps one timestamp for each changed touch, in order of arrival, so a press and its release
// leave two.
struct TouchStamps : kit::TouchResponder
{
    std::vector<double> stamps;
    void HandleTouches(const std::vector<kit::Touch>& changed, const std::vector<kit::Touch>&) override
    {
        for (const kit::Touch& touch : changed)
            stamps.push_back(touch.timestamp);
    }
};

// Returns 1 so that a caller in main can report and leave with a failing status in one statement.
int Fail(const char* what)
{
    std::fprintf(stderr, "kit_selftest: FAILED: %s\n", what);
    return 1;
}
} // namespace

int main(int argc, char** argv)
{
    // An option that takes a value counts only when another argument follows it. Anything not
    // recognised is passed over.
    int api = 3;
    bool windowed = false;
    std::string pngPath;
    std::string present;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--api") == 0 && i + 1 < argc)
            api = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--windowed") == 0)
            windowed = true;
        else if (std::strcmp(argv[i], "--png") == 0 && i + 1 < argc)
            pngPath = argv[++i];
        else if (std::strcmp(argv[i], "--present") == 0 && i + 1 < argc)
            present = argv[++i];
    }

    const kit::DeviceProfile& device = kit::CurrentDevice();
    std::unique_ptr<kit::NativeWindow> nativeWindow;
    if (windowed)
    {
        nativeWindow = kit::NativeWindow::Open("kit_selftest", static_cast<int>(device.screenWidth),
                                               static_cast<int>(device.screenHeight), present != "swap");
        if (!nativeWindow)
            return Fail("no window");
        std::printf("window present: %s\n", nativeWindow->PresentsSharedImages() ? "shm" : "swap");
        // Without --present either path is accepted. With it, the name of the path the window
        // really took must match, so asking for shm and getting swap ends the test here.
        if (!present.empty() && present != (nativeWindow->PresentsSharedImages() ? "shm" : "swap"))
            return Fail("present path");
        nativeWindow->SetReadback(true);
    }
    kit::ScreenList::Instance().Reset();
    kit::Screen* screen = kit::ScreenList::Instance().MainScreen();
    // Without --windowed the pointer is null, and only the captured image is checked.
    screen->SetPresentTarget(nativeWindow.get());

    std::unique_ptr<kit::GLContext> context = kit::GLContext::Create(api);
    // The context has to be current before the first GL call below.
    if (!context || !kit::GLContext::SetCurrent(context.get()))
        return Fail("no context");
    kit::Window window(screen->Bounds(), screen);
    kit::GLView view(screen->Bounds());
    // 667 x 375 points times 2 gives the 1334 x 750 pixels demanded of the storage below, so the
    // factor is set before the storage is made.
    view.SetContentScaleFactor(screen->Scale());
    window.AddSubview(&view);
    window.MakeKeyAndVisible();
    kit::GLLayer* layer = view.GetGLLayer();
    // Switched on before the only present, since the captured pixels are read after it.
    layer->SetCaptureEnabled(true);

    GLuint renderbuffer = 0, framebuffer = 0;
    glGenRenderbuffers(1, &renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    // The call names no renderbuffer, so the right one has to be bound just before it.
    if (!context->RenderbufferStorageFromLayer(layer))
        return Fail("no layer storage");
    std::printf("layer %g x %g points at scale %g: storage %d x %d\n", layer->Bounds().width, layer->Bounds().height,
                layer->ContentsScale(), layer->StorageWidth(), layer->StorageHeight());
    if (layer->StorageWidth() != 1334 || layer->StorageHeight() != 750)
        return Fail("storage size");
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        return Fail("framebuffer incomplete");

    // One tick of a display link on a fake clock draws and presents.
    kit::FakeClock clock;
    kit::RunLoop loop(clock);
    bool presented = false;
    kit::DisplayLink link(
        [&]
        {
            glViewport(0, 0, layer->StorageWidth(), layer->StorageHeight());
            glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            // GL rows run bottom to top: the top left quarter is the upper half's left.
            glEnable(GL_SCISSOR_TEST);
            // With 1334 x 750 storage the box starts at (0, 375) and measures 667 x 375. glClear
            // obeys the scissor box but not the viewport, which is why the quarter is cut out this
            // way.
            glScissor(0, layer->StorageHeight() / 2, layer->StorageWidth() / 2, layer->StorageHeight() / 2);
            glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            // The scissor test would also limit later clears and blits, so it is off before
            // presenting.
            glDisable(GL_SCISSOR_TEST);
            glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
            presented = context->PresentRenderbuffer();
        });
    link.AddToRunLoop(loop);
    // The clock moves one whole period after the link was added, so the tick is due on the single
    // turn that follows. If it did not fire, presented would still be false.
    clock.Advance(kit::DisplayLink::kRefreshPeriod);
    loop.RunOnce(false);
    if (!presented)
        return Fail("present");

    // Presenting may bind framebuffers of its own, but drawing code counts on finding its binding
    // unchanged afterwards.
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    if (static_cast<GLuint>(bound) != framebuffer)
        return Fail("framebuffer binding not restored");
    const uint32_t pixel = layer->CapturedPixel(667, 375);
    std::printf("ES %d capture %d x %d, centre (%u, %u, %u, %u)\n", api, layer->CaptureWidth(), layer->CaptureHeight(),
                pixel >> 24, (pixel >> 16) & 255, (pixel >> 8) & 255, pixel & 255);
    // Pixels are packed with red in the highest byte and alpha in the lowest, and y counts from
    // the top. The green covers x 0 to 666 and y 0 to 374, so (667, 375) is the first pixel
    // diagonally past its corner and must be red.
    if (pixel != 0xFF0000FFu || layer->CapturedPixel(0, 0) != 0x00FF00FFu ||
        layer->CapturedPixel(1333, 749) != 0xFF0000FFu)
        return Fail("captured colour");

    if (nativeWindow)
    {
        // A quarter in from two corners: the green top left, the red bottom right.
        const int width = nativeWindow->Width(), height = nativeWindow->Height();
        // A 667 x 375 window is probed at (166, 93) and (500, 281), well away from the edges
        // between the colours, where scaling could blend them.
        const int probes[2][2] = {{width / 4, height / 4}, {3 * width / 4, 3 * height / 4}};
        const uint32_t expected[2] = {0x00FF00FFu, 0xFF0000FFu};
        const auto& frame = nativeWindow->LastFrame();
        for (int i = 0; i < 2; ++i)
        {
            const size_t at =
                (static_cast<size_t>(probes[i][1]) * static_cast<size_t>(width) + static_cast<size_t>(probes[i][0])) *
                4;
            // Tests the last of the four bytes, so an empty or short image fails here and is not
            // read past its end.
            if (frame.size() <= at + 3)
                return Fail("window image");
            // Packed in the same order as the captured pixels, so the same colour constants apply.
            const uint32_t kept = (uint32_t(frame[at]) << 24) | (uint32_t(frame[at + 1]) << 16) |
                                  (uint32_t(frame[at + 2]) << 8) | uint32_t(frame[at + 3]);
            const uint32_t shown = nativeWindow->ShownPixel(probes[i][0], probes[i][1]);
            std::printf("window (%d, %d): kept %08x, shown %08x\n", probes[i][0], probes[i][1], kept, shown);
            if (kept != expected[i])
                return Fail("window colour");
            if (shown != expected[i])
                return Fail("shown colour");
        }
        if (!pngPath.empty())
        {
            if (!WritePng(pngPath, frame, nativeWindow->Width(), nativeWindow->Height()))
                return Fail("png");
            std::printf("window image written to %s\n", pngPath.c_str());
        }
        // Window events become life-cycle events on the run loop's input turn.
        auto owned = std::make_unique<TraceDelegate>();
        // The application takes ownership of the delegate in the next line, so the plain pointer
        // is taken first. It is used only while the application lives, inside this block.
        TraceDelegate* delegate = owned.get();
        kit::Application application(std::move(owned));
        // An exit handler that does nothing lets control return here after the close event, so
        // that the trace can still be compared.
        application.SetExitHandler([](int) {});
        application.Launch({});
        application.Activate();
        nativeWindow->PumpEvents(nullptr); // whatever the window system sent on its own

        // Touches carry the run loop's clock (here the fake one, far from
        // SDL's own count since its start-up), as every other input does.
        kit::RunLoop::SetMain(&loop);
        clock.Advance(1000.0);
        TouchStamps stamps;
        kit::TouchInput::Instance().SetTarget(&view, &stamps);
        PushLeftButton(SDL_MOUSEBUTTONDOWN);
        PushLeftButton(SDL_MOUSEBUTTONUP);
        nativeWindow->PumpEvents(&application);
        // The target and the main run loop are shared, process-wide state that points at locals of
        // this block. Both are cleared before those locals go away.
        kit::TouchInput::Instance().SetTarget(nullptr, nullptr);
        kit::TouchInput::Instance().Reset();
        kit::RunLoop::SetMain(nullptr);
        std::printf("touch stamps: %zu, first %.3f, clock %.3f\n", stamps.stamps.size(),
                    stamps.stamps.empty() ? -1.0 : stamps.stamps[0], clock.Now());
        // One stamp for the press and one for the release. The clock does not move between them,
        // so exact comparison of the doubles is right. The size is tested first because the
        // indexing depends on it.
        if (stamps.stamps.size() != 2 || stamps.stamps[0] != clock.Now() || stamps.stamps[1] != clock.Now())
            return Fail("touch timestamps");
        loop.SetInputSource([&] { return nativeWindow->PumpEvents(&application); });
        PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
        PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
        PushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
        PushWindowEvent(SDL_WINDOWEVENT_RESTORED);
        PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
        loop.RunOnce(false);
        // The source refers to the application, which ends with this block, so it is removed
        // first.
        loop.SetInputSource(nullptr);
        std::printf("window events: %s\n", delegate->trace.c_str());
        // The first word comes from Activate. Then focus lost gives resign, focus gained active,
        // minimising resign and background, restoring foreground and active, and closing
        // terminate.
        if (delegate->trace != "active resign active resign background foreground active terminate")
            return Fail("window events");
    }
    // The order matters: the link's callback uses the context, the GL names are deleted while
    // their context is current, and the screen drops its plain pointer to the window before the
    // window is destroyed.
    link.Invalidate();
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteRenderbuffers(1, &renderbuffer);
    kit::GLContext::SetCurrent(nullptr);
    view.RemoveFromSuperview();
    context.reset();
    screen->SetPresentTarget(nullptr);
    nativeWindow.reset();
    std::printf("kit_selftest: OK\n");
    return 0;
}
