/*
 * Plays a remote text store against one local file, with a random delay and random failures. The
 * static Load and Save each build a fresh runner, whose StartLoad or StartSave books a delayed
 * call; that call ends in Finish, which draws the outcome, reads or writes the file and raises one
 * of four static events. All runners share the events and the file, so overlapping requests finish
 * in the order of their random delays, not of their calls. An event does not say which request it
 * answers, so callers that need to know must keep to one request at a time.
 */
#include "Scripts/Game/Progress/CloudSimulator.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Progress/FileTools.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/Random.h"

namespace tovanix
{
namespace
{
// Null selects the engine's generator. The pointer is shared by the whole process, so a source
// that was set stays in force until null is set again.
float (*s_SimulationRandomSource)() = nullptr;
}

float SimulationRandomValue()
{
    return s_SimulationRandomSource != nullptr ? s_SimulationRandomSource() : VeltoEngine::Random::get_value();
}

void SetSimulationRandomSource(float (*source)())
{
    s_SimulationRandomSource = source;
}

namespace
{
constexpr const char* kCloudSimReadFailed = "CloudSimulator: the file could not be read: ";
constexpr const char* kCloudSimWriteFailed = "CloudSimulator: the file could not be written: ";
constexpr const char* kCloudSimFailed = "CloudSimulator: ";

// One object per request keeps the text and the delayed call of one request apart from those of
// another, and lets Finish destroy the whole object.
Ref<CloudSimulator> CloudSimNewRunner()
{
    Ref<VeltoEngine::GameObject> gameObject = New<VeltoEngine::GameObject>();
    gameObject->set_name(Text(CloudSimulator::kObjectName));
    return gameObject->AddComponent<CloudSimulator>();
}

void CloudSimLogError(const std::string& text)
{
    VeltoEngine::Debug::LogAsError(Ref<System::Object>(Text(text)));
}
} // namespace

void CloudSimulator::Load()
{
    CloudSimNewRunner()->StartLoad();
}

void CloudSimulator::Save(Ref<System::String> text)
{
    CloudSimNewRunner()->StartSave(text);
}

void CloudSimulator::StartLoad()
{
    saving = false;
    // The method is named by text, so renaming FinishLoad means changing this string and its entry
    // in DescribeClass too; the same holds for FinishSave.
    Invoke(Text("FinishLoad"), SimulationRandomValue() * 3.0f);
}

void CloudSimulator::StartSave(Ref<System::String> saved)
{
    // The delayed call carries no argument, so the text waits in the field; the file keeps its old
    // content until the wait is over.
    text = saved;
    saving = true;
    Invoke(Text("FinishSave"), SimulationRandomValue() * 3.0f);
}

void CloudSimulator::Awake()
{
    // Without this a scene change during the wait would take the runner with it, and the request
    // would never be answered.
    VeltoEngine::Object::DontDestroyOnLoad(Ref<VeltoEngine::Object>(get_gameObject()));
}

void CloudSimulator::FinishLoad()
{
    Finish(true);
}

void CloudSimulator::FinishSave()
{
    Finish(false);
}

void CloudSimulator::Finish(bool load)
{
    // Holds the runner until the end of the method, since listeners run in between and self is
    // still needed for the Destroy call.
    Ref<CloudSimulator> self(this);
    // A failure inside still answers once and still removes the runner.
    Try(
        [&]
        {
            StaticFields& s = Statics<CloudSimulator>();
            // Drawn before the file is touched: at 0.49 a save leaves the file as it was, at 0.5
            // it goes on to write.
            const bool succeeded = SimulationRandomValue() >= 0.5f;
            if (load)
            {
                if (succeeded)
                    s.Loaded.Raise(ReadText());
                else
                    s.LoadFailed.Raise(Text(kLoadFailedText));
            }
            else if (succeeded && WriteText(self->text))
            {
                s.Saved.Raise();
            }
            else if (succeeded)
            {
                s.SaveFailed.Raise(Text(kSaveNotWrittenText));
            }
            else
            {
                s.SaveFailed.Raise(Text(kSaveFailedText));
            }
        },
        Catch<System::Exception>(
            [&](Ref<System::Exception> exception)
            {
                const std::string message = kCloudSimFailed + Utf8(exception->get_Message());
                CloudSimLogError(message);
                StaticFields& s = Statics<CloudSimulator>();
                // A listener of the failure event may raise as well; swallowing that here lets
                // control reach the Destroy call below.
                Try([&] { (load ? s.LoadFailed : s.SaveFailed).RaiseChecked(Text(message)); },
                    Catch<System::Exception>([](Ref<System::Exception>) {}));
            }));
    VeltoEngine::Object::Destroy(Ref<VeltoEngine::Object>(self->get_gameObject()), 0.0f);
}

Ref<System::String> CloudSimulator::ReadText()
{
    const std::string path = PersistentFilePath(kFileName);
    std::error_code error;
    // With an error code exists does not throw: a missing file leaves the code clear and is an
    // ordinary first load, while a check that fails sets it and is logged.
    if (path.empty() || !std::filesystem::exists(path, error))
    {
        if (error)
            CloudSimLogError(kCloudSimReadFailed + error.message());
        return Text("");
    }
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream contents;
    contents << stream.rdbuf();
    // A failed open leaves the stream neither good nor at its end. An empty file marks only
    // contents as failed, so it passes as an empty text.
    if (!stream.good() && !stream.eof())
    {
        CloudSimLogError(std::string(kCloudSimReadFailed) + std::strerror(errno));
        return Text("");
    }
    return Text(contents.str());
}

bool CloudSimulator::WriteText(Ref<System::String> saved)
{
    const std::string path = PersistentFilePath(kFileName);
    if (path.empty())
    {
        CloudSimLogError(std::string(kCloudSimWriteFailed) + "no persistent data folder");
        return false;
    }
    if (WriteFileAtomically(path, Utf8(saved)))
        return true;
    CloudSimLogError(std::string(kCloudSimWriteFailed) + std::strerror(errno));
    return false;
}

// The events are static and outlive the runners, so a listener stays until it is removed with the
// matching Remove call.
void CloudSimulator::AddSaved(Ref<SavedHandler> handler)
{
    Statics<CloudSimulator>().Saved.Add(handler);
}
void CloudSimulator::RemoveSaved(Ref<SavedHandler> handler)
{
    Statics<CloudSimulator>().Saved.Remove(handler);
}
void CloudSimulator::AddSaveFailed(Ref<MessageHandler> handler)
{
    Statics<CloudSimulator>().SaveFailed.Add(handler);
}
void CloudSimulator::RemoveSaveFailed(Ref<MessageHandler> handler)
{
    Statics<CloudSimulator>().SaveFailed.Remove(handler);
}
void CloudSimulator::AddLoaded(Ref<MessageHandler> handler)
{
    Statics<CloudSimulator>().Loaded.Add(handler);
}
void CloudSimulator::RemoveLoaded(Ref<MessageHandler> handler)
{
    Statics<CloudSimulator>().Loaded.Remove(handler);
}
void CloudSimulator::AddLoadFailed(Ref<MessageHandler> handler)
{
    Statics<CloudSimulator>().LoadFailed.Add(handler);
}
void CloudSimulator::RemoveLoadFailed(Ref<MessageHandler> handler)
{
    Statics<CloudSimulator>().LoadFailed.Remove(handler);
}

void CloudSimulator::DescribeClass(ambrel::ClassBuilder<CloudSimulator>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(CloudSimulator, text, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .StaticField("Saved", &s_Statics.Saved.m_Listeners, ambrel::kFieldPrivate)
        .StaticField("SaveFailed", &s_Statics.SaveFailed.m_Listeners, ambrel::kFieldPrivate)
        .StaticField("Loaded", &s_Statics.Loaded.m_Listeners, ambrel::kFieldPrivate)
        .StaticField("LoadFailed", &s_Statics.LoadFailed.m_Listeners, ambrel::kFieldPrivate)
        .VELTO_METHOD(CloudSimulator, FinishLoad)
        .VELTO_METHOD(CloudSimulator, FinishSave)
        .VELTO_METHOD(CloudSimulator, StartLoad)
        .VELTO_METHOD(CloudSimulator, StartSave);
}
} // namespace tovanix
