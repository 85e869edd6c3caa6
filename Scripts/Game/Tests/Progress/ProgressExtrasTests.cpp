// The progress layer's small members: formatted logging, the platform label
// and the guarded cloud float.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/ambrel/RuntimeApi.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Progress/CloudSave.h"
#include "Scripts/Game/Progress/PlatformServices.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/Game/Tests/Progress/CloudFixture.h"

using tovanix::PlatformServices;
using tovanix::SaveManager;
using tovanix::Text;
using tovanix::Utf8;

namespace GameTests
{
namespace
{
// The platform code that the replaced engine call returns. The starting value 8 is one for which
// no label is shown, and the test puts it back at the end.
int32_t s_ExtrasPlatform = 8;
std::vector<std::string> s_LabelTexts;

int32_t ExtrasPlatform()
{
    return s_ExtrasPlatform;
}

// Stands in for the text mesh setter. It ignores the object it is called on, and it records a null
// text as "(null)" so that null and empty text stay distinguishable.
void ExtrasSetText(VeltoEngine::Object*, System::String* text)
{
    s_LabelTexts.push_back(text != nullptr ? text->ToUtf8() : "(null)");
}

// Builds the argument array for the format calls, sized to the list and filled in order, so the
// first text answers to {0}.
Ref<Array<System::Object>> Args(std::initializer_list<const char*> texts)
{
    Ref<Array<System::Object>> args = Array<System::Object>::New(static_cast<int32_t>(texts.size()));
    int32_t i = 0;
    for (const char* text : texts)
        (*args)[i++] = Ref<System::Object>(Text(text));
    return args;
}

using ProgressExtrasTest = CloudFixture;

TEST_F(ProgressExtrasTest, FormattedLogLinesGoOutAtTheirLevel)
{
    ScopedLogCapture log;
    PlatformServices::LogFormat(Text("{0} of {1}"), Args({"3", "5"}));
    PlatformServices::LogWarningFormat(Text("low {0}"), Args({"coins"}));
    // Doubled braces stand for literal ones: "{{" gives "{", "{0}" gives "x" and "}}" gives "}",
    // which makes "{x}".
    PlatformServices::LogErrorFormat(Text("{{{0}}}"), Args({"x"}));
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{"3 of 5", "low coins", "{x}"}));
    EXPECT_EQ(log.Warnings(), (std::vector<std::string>{"low coins"}));
    EXPECT_EQ(log.Errors(), (std::vector<std::string>{"{x}"}));
    // One argument has index 0 only, so "{1}" points past the end and raises instead of logging a
    // partial line.
    EXPECT_EQ(RaisedClassName([] { PlatformServices::LogFormat(Text("{1}"), Args({"only"})); }), "FormatException");
}

TEST_F(ProgressExtrasTest, ThePlatformLabelShowsOnDesktopAndEditorCodesOnly)
{
    ambrel::AddInternalCall("VeltoEngine.Application::get_platform", &ExtrasPlatform);
    ambrel::AddInternalCall("VeltoEngine.TextMesh::set_text", &ExtrasSetText);
    Ref<SaveManager> manager = New<SaveManager>();
    // A text mesh wrapper that claims a native object; set_text is recorded.
    static int s_FakeNative = 0;
    manager->textMesh = New<VeltoEngine::TextMesh>();
    // The address merely makes the wrapper count as alive. Nothing reads through it, since the
    // setter that would use it is replaced above.
    manager->textMesh->m_CachedPtr = &s_FakeNative;
    manager->text = Text("DEV BUILD");
    for (int32_t code : {7, 2, 17, 0, 1, 8, 11, 3})
    {
        s_ExtrasPlatform = code;
        // Emptied for each code, so a label from an earlier code cannot pass for one of this code.
        s_LabelTexts.clear();
        manager->ShowPlatformLabel();
        const bool shown = code == 7 || code == 2 || code == 17 || code == 0 || code == 1;
        EXPECT_EQ(s_LabelTexts, shown ? std::vector<std::string>{"DEV BUILD"} : std::vector<std::string>{}) << code;
    }
    // Takes the false address away again before the wrapper is released, as there is no native
    // object behind it.
    manager->textMesh->m_CachedPtr = nullptr;
    s_ExtrasPlatform = 8;
}

TEST_F(ProgressExtrasTest, TheCloudFloatComesFromThePendingTableOrIsTheDefault)
{
    tovanix::CloudSave::SetFloat(Text("Volume"), 0.25f);
    // Text that is no number makes the float read fall back to the default 1.0, just like an
    // absent key, and without logging an error.
    tovanix::CloudSave::SetString(Text("Broken"), Text("loud"));
    ScopedLogCapture log;
    EXPECT_EQ(SaveManager::TryGetCloudFloat(Text("Volume"), 1.0f), 0.25f);
    EXPECT_EQ(SaveManager::TryGetCloudFloat(Text("Absent"), 1.0f), 1.0f);
    EXPECT_EQ(SaveManager::TryGetCloudFloat(Text("Broken"), 1.0f), 1.0f);
    EXPECT_TRUE(log.Errors().empty());
}
} // namespace
} // namespace GameTests
