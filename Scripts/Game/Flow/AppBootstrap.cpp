/*
 * Prepares the process when the first scene loads and answers two questions about the device.
 * Awake applies the global settings and makes its object persistent; Start, which the engine runs
 * after Awake, then begins the game-centre sign-in. The version query stands apart from both: it
 * splits the system text into words, splits one word into pieces and parses those with the two
 * local helpers, whose exceptions it turns into a logged false.
 */
#include "Scripts/Game/Flow/AppBootstrap.h"

#include <cmath>
#include <string>
#include <vector>

#include "Platform/ambrel/RuntimeApi.h"
#include "Platform/corlib/Exceptions.h"
#include "Scripts/Game/Effects/DepthPlacement.h"
#include "Scripts/Game/Flow/StartupHelpers.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Progress/SocialCenter.h"
#include "Scripts/VeltoEngine/Application.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/GameObject.h"

namespace tovanix
{
namespace
{
// Keeps empty parts, so two separators in a row yield an empty string between them, and a text
// without the separator comes back as a single part. The result therefore has at least one
// element.
std::vector<std::string> AppBootstrapSplit(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    for (;;)
    {
        const std::string::size_type end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

// The whole piece as a 32-bit integer (an optional sign, then digits only);
// anything else raises FormatException, a value past the range
// OverflowException, as the class library's integer parse does.
int32_t AppBootstrapParsePiece(const std::string& piece)
{
    // The sign is consumed here, so a lone sign reaches the end of the piece and is rejected like
    // an empty one.
    std::string::size_type i = 0;
    bool negative = false;
    if (i < piece.size() && (piece[i] == '-' || piece[i] == '+'))
        negative = piece[i++] == '-';
    if (i == piece.size())
        Raise<System::FormatException>("Input string was not in a correct format.");
    int64_t value = 0;
    for (; i < piece.size(); ++i)
    {
        const char c = piece[i];
        if (c < '0' || c > '9')
            Raise<System::FormatException>("Input string was not in a correct format.");
        value = value * 10 + (c - '0');
        // Tested after each digit, so the 64-bit value cannot overflow however long the piece is.
        // The negative limit is one larger: -2147483648 passes, 2147483648 raises.
        if (value > static_cast<int64_t>(INT32_MAX) + (negative ? 1 : 0))
            Raise<System::OverflowException>("Value was either too large or too small for an Int32.");
    }
    return static_cast<int32_t>(negative ? -value : value);
}
} // namespace

void AppBootstrap::Awake()
{
    VeltoEngine::Application::set_targetFrameRate(kTargetFrameRate);
    VeltoEngine::Screen::set_sleepTimeout(kSleepNever);
    {
        // The heap grows once here rather than in many small steps during play.
        Ref<Array<Array<uint8_t>>> warmUp = Array<Array<uint8_t>>::New(kWarmUpArrays);
        for (int32_t i = 0; i < kWarmUpArrays; ++i)
            (*warmUp)[i] = Array<uint8_t>::New(kWarmUpArrayBytes);
    }
    // Collects after the block has ended, when warmUp no longer refers to the arrays.
    RuntimeApiGcCollect(-1);
    Ref<VeltoEngine::GameObject> self = get_gameObject();
    self->AddComponent<PersistentObject>();
    self->AddComponent<DebugFrameCounter>();
    VeltoEngine::Object::DontDestroyOnLoad(self);
}

void AppBootstrap::Start()
{
    // Fetched before the opt-out test, so the instance is requested even for a player who
    // declined.
    Ref<SocialCenter> centre = SocialCenter::get_Instance();
    if (SocialCenter::IsSignInDeclined())
        return;
    centre->Authenticate();
}

bool AppBootstrap::IsOnline()
{
    return VeltoEngine::Application::get_internetReachability() != 0;
}

bool AppBootstrap::IsOsVersionAtLeast(float version)
{
    // Declared outside the try block so that the error line can quote whatever text was read.
    Ref<System::String> system;
    try
    {
        system = VeltoEngine::SystemInfo::get_operatingSystem();
        // Raised inside the try block, so a null text ends in the handler below: one error line
        // and false.
        if (system.GetObject() == nullptr)
            Raise<System::NullReferenceException>("Object reference not set to an instance of an object");
        const std::vector<std::string> words = AppBootstrapSplit(system->ToUtf8(), ' ');
        if (words.size() < 3)
            return false;
        const std::vector<std::string> pieces = AppBootstrapSplit(words[2], '.');
        // A third word of 8.1.3 adds 8, 0.1 and 0.03, giving about 8.13, so a query for 8.0 is
        // true and one for 9.0 is false.
        float value = 0.0f;
        for (size_t i = 0; i < pieces.size(); ++i)
            value += static_cast<float>(AppBootstrapParsePiece(pieces[i])) *
                     static_cast<float>(std::pow(10.0, -static_cast<double>(i)));
        return version <= value;
    }
    catch (const ambrel::ManagedExceptionThrow& thrown)
    {
        Ref<System::Exception> exception = thrown.Exception();
        VeltoEngine::Debug::LogAsError(Ref<System::Object>(
            Text(std::string(kVersionErrorPrefix) + Utf8(system) + kVersionErrorMiddle +
                 (exception.GetObject() != nullptr ? Utf8(exception->get_Message()) : std::string()))));
        return false;
    }
}

void AppBootstrap::DescribeClass(ambrel::ClassBuilder<AppBootstrap>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .Method<&AppBootstrap::IsOnline>("IsOnline", ambrel::kMethodPublic | ambrel::kMethodStatic)
        .Method<&AppBootstrap::IsOsVersionAtLeast>("IsOsVersionAtLeast", ambrel::kMethodPublic | ambrel::kMethodStatic);
}
} // namespace tovanix
