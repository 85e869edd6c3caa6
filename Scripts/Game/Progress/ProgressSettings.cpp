/*
 * Holds the one current set of progress settings together with the inverse of its scramble table,
 * both in a function-local static. Load parses the JSON file into a copy of the current settings,
 * checks each member that is present and calls Install only when all have passed. Install is the
 * single place that replaces the settings, and it rebuilds the inverse at once so that the two
 * tables stay a pair. LoadFromArguments finds the file name on the command line and hands it to
 * Load.
 */
#include "Scripts/Game/Progress/ProgressSettings.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>

#include "Runtime/core/Utilities/JsonLibrary.h"

namespace tovanix
{
static_assert(kJsonMaxNestingDepth == 256, "the settings file's nesting message names the limit");
namespace
{
struct ProgressSettingsState
{
    ProgressSettings settings = ProgressSettings::Defaults();
    std::array<uint8_t, 127> inverse{};
};

// Swaps index and value: if code 32 scrambles to 40, inverse[40] becomes 32. The table's entries
// 32 to 126 serve as indexes into 127 slots, so they must be a permutation of that range; slots
// below 32 stay 0.
void ProgressSettingsInvert(ProgressSettingsState& state)
{
    state.inverse = {};
    for (int code = 32; code < 127; ++code)
        state.inverse[state.settings.scrambleTable[code]] = static_cast<uint8_t>(code);
}

ProgressSettingsState& ProgressSettingsStore()
{
    // Built on first use, with the inverse computed in the initializer, so UnscrambleTable already
    // matches the default table before anything is installed.
    static ProgressSettingsState state = []
    {
        ProgressSettingsState s;
        ProgressSettingsInvert(s);
        return s;
    }();
    return state;
}

// Returns false in every case so that a check can set the text and leave Load in one statement. A
// null error pointer means the caller does not want the text.
bool ProgressSettingsFail(std::string* error, const char* text)
{
    if (error != nullptr)
        *error = text;
    return false;
}
} // namespace

ProgressSettings ProgressSettings::Defaults()
{
    ProgressSettings settings;
    for (int code = 0; code < 127; ++code)
        settings.scrambleTable[code] = static_cast<uint8_t>(code);
    return settings;
}

bool ProgressSettings::Load(const std::string& path, std::string* error)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return ProgressSettingsFail(error, "the settings file cannot be opened");
    std::stringstream contents;
    contents << file.rdbuf();
    const std::string text = contents.str();
    rapidjson::Document document;
    const JsonParseOutcome parsed = ParseJsonNestingLimited(document, text.c_str(), text.size());
    // Tested before the general parse failure, so that a file nested too deeply gets its own
    // message.
    if (parsed.tooDeep)
        return ProgressSettingsFail(error, "the settings file nests deeper than 256 levels");
    if (!parsed.Ok() || !document.IsObject())
        return ProgressSettingsFail(error, "the settings file is not a JSON object");
    // Starts from the current settings, not the defaults: a member the file leaves out keeps the
    // value in force. Working on a copy means an error halfway down leaves the installed settings
    // untouched.
    ProgressSettings settings = Current();
    if (document.HasMember("scrambleTable"))
    {
        const rapidjson::Value& table = document["scrambleTable"];
        if (!table.IsArray() || table.Size() != 95)
            return ProgressSettingsFail(error, "scrambleTable must hold 95 numbers");
        bool seen[127] = {};
        for (rapidjson::SizeType i = 0; i < 95; ++i)
        {
            // The order of the tests matters: type and range come first, because the value then
            // indexes seen, which has 127 slots. 95 different values within 32 to 126 must use
            // each code once, so no separate check for missing codes is needed.
            if (!table[i].IsInt() || table[i].GetInt() < 32 || table[i].GetInt() > 126 || seen[table[i].GetInt()])
                return ProgressSettingsFail(error, "scrambleTable must be a permutation of the codes 32 to 126");
            seen[table[i].GetInt()] = true;
            settings.scrambleTable[32 + i] = static_cast<uint8_t>(table[i].GetInt());
        }
    }
    if (document.HasMember("initialOffset"))
    {
        const rapidjson::Value& offset = document["initialOffset"];
        if (!offset.IsInt() || offset.GetInt() < 0 || offset.GetInt() > 95)
            return ProgressSettingsFail(error, "initialOffset must be 0 to 95");
        settings.initialOffset = static_cast<uint8_t>(offset.GetInt());
    }
    // An absent member counts as success and keeps the old text; only a member of another type
    // fails. The explicit length keeps texts that contain a zero character whole.
    auto readText = [&](const char* name, std::string& out)
    {
        if (!document.HasMember(name))
            return true;
        if (!document[name].IsString())
            return false;
        out.assign(document[name].GetString(), document[name].GetStringLength());
        return true;
    };
    if (!readText("requestSecret", settings.requestSecret) || !readText("digestSecret", settings.digestSecret) ||
        !readText("baseUrl", settings.baseUrl))
        return ProgressSettingsFail(error, "the secrets and the base address must be texts");
    if (document.HasMember("unpackLimit"))
    {
        // IsUint64 is false for negative and fractional numbers, so only zero needs a test of its
        // own.
        if (!document["unpackLimit"].IsUint64() || document["unpackLimit"].GetUint64() == 0)
            return ProgressSettingsFail(error, "unpackLimit must be a positive number");
        settings.unpackLimit = static_cast<size_t>(document["unpackLimit"].GetUint64());
    }
    if (document.HasMember("cloudBackend"))
    {
        const rapidjson::Value& backend = document["cloudBackend"];
        if (!backend.IsString() ||
            (std::string(backend.GetString()) != "device" && std::string(backend.GetString()) != "simulated"))
            return ProgressSettingsFail(error, "cloudBackend must be \"device\" or \"simulated\"");
        settings.simulatedCloud = std::string(backend.GetString()) == "simulated";
    }
    if (document.HasMember("requestTimeout"))
    {
        const rapidjson::Value& timeout = document["requestTimeout"];
        // Written as "not above 0" so that a value that compares false with everything would be
        // refused too.
        if (!timeout.IsNumber() || !(timeout.GetDouble() > 0.0) || timeout.GetDouble() > 86400.0)
            return ProgressSettingsFail(error, "requestTimeout must be a number of seconds above 0, at most a day");
        settings.requestTimeout = static_cast<float>(timeout.GetDouble());
    }
    if (document.HasMember("answerLimit"))
    {
        // The request takes its limit as a signed count: a larger one would
        // not fit and must not quietly read as some other limit.
        if (!document["answerLimit"].IsUint64() || document["answerLimit"].GetUint64() == 0 ||
            document["answerLimit"].GetUint64() > static_cast<uint64_t>(INT64_MAX))
            return ProgressSettingsFail(error, "answerLimit must be a positive number of bytes, at most "
                                               "9223372036854775807");
        settings.answerLimit = document["answerLimit"].GetUint64();
    }
    Install(settings);
    return true;
}

bool ProgressSettings::LoadFromArguments(int argc, const char* const* argv, std::string* error)
{
    // Starts at 1 because argv[0] is the program's name. The first -settings decides the result;
    // any later one is not looked at.
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "-settings") != 0)
            continue;
        if (i + 1 >= argc)
            return ProgressSettingsFail(error, "-settings needs a file name");
        return Load(argv[i + 1], error);
    }
    return true;
}

void ProgressSettings::Install(const ProgressSettings& settings)
{
    ProgressSettingsState& state = ProgressSettingsStore();
    state.settings = settings;
    ProgressSettingsInvert(state);
}

// The reference points into the shared state, so a caller that holds it sees the values change at
// the next Install. Copy the struct to keep a fixed set.
const ProgressSettings& ProgressSettings::Current()
{
    return ProgressSettingsStore().settings;
}

const std::array<uint8_t, 127>& ProgressSettings::UnscrambleTable()
{
    return ProgressSettingsStore().inverse;
}
} // namespace tovanix
