#include "Platform/kit/URLOpening.h"

#include <SDL2/SDL.h>

#include "Platform/kit/View.h"

namespace kit
{
bool OpenURLOnDesktop(const std::string& url, std::string& error)
{
    if (SDL_OpenURL(url.c_str()) == 0)
        return true;
    error = SDL_GetError();
    return false;
}

bool HasDisplay()
{
    const Screen* screen = ScreenList::Instance().MainScreen();
    return screen != nullptr && screen->GetPresentTarget() != nullptr;
}
} // namespace kit
