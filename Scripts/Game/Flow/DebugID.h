#pragma once
// tovanix.DebugID: a collector of debug messages. The scene's collector is
// found by type on first use and kept; the static forms go through it. Its
// Changed event is there for listeners; nothing raises it. Main thread only.
#include <cstdint>

#include "Platform/corlib/Delegate.h"
#include "Platform/corlib/List.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"

namespace tovanix
{
class DebugID : public VeltoEngine::MonoBehaviour
{
public:
    using MessageList = System::Collections::Generic::List<System::String>;
    using ChangedHandler = System::Action<>;

    struct StaticFields
    {
        Ref<DebugID> instance;
    };
    static inline StaticFields s_Statics;

    Ref<MessageList> messages;
    Ref<ChangedHandler> Changed;

    void Ctor();

    // Raises InvalidOperationException when the scene has no collector.
    static Ref<DebugID> get_Instance();
    // Each part's text followed by the separator, as one message.
    static void Log(Ref<Array<System::Object>> parts);
    static void LogFormat(Ref<System::String> format, Ref<Array<System::Object>> arguments);
    static void LogToConsole(Ref<Array<System::Object>> parts);
    static void LogFormatToConsole(Ref<System::String> format, Ref<Array<System::Object>> arguments);

    void add_Changed(Ref<ChangedHandler> handler);
    void remove_Changed(Ref<ChangedHandler> handler);
    static void AddChangedListener(Ref<ChangedHandler> handler);
    static void RemoveChangedListener(Ref<ChangedHandler> handler);

    static void DescribeClass(ambrel::ClassBuilder<DebugID>& c);
};
} // namespace tovanix
