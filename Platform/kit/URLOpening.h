#pragma once
// Hands a URL to the desktop, which starts the program registered for it (the
// browser for web addresses), as the phone's application opening does. The
// kit does not judge the URL: callers that take URLs from untrusted code
// filter them first. Main thread only.
#include <string>

namespace kit
{
// False with the desktop's reason when no program could be started.
bool OpenURLOnDesktop(const std::string& url, std::string& error);
// True when the main screen shows on a native window; a headless or batch run
// has none and must not start desktop programs.
bool HasDisplay();
} // namespace kit
