// The online client through the runner and the loopback service, and the
// class library's JSON reader and writer it relies on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "Platform/ambrel/ManagedException.h"
#include "Platform/corlib/Json.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Progress/OnlineServices.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/Game/Progress/TextTools.h"
#include "Scripts/Game/Progress/WebRequestRunner.h"
#include "Scripts/Game/Tests/GameTestWorld.h"
#include "Scripts/Game/Tests/Progress/OnlineFixture.h"

using corlib::JsonArray;
using corlib::JsonObject;
using tovanix::OnlineServices;
using tovanix::Text;
using tovanix::Utf8;

namespace GameTests
{
namespace
{
// What the latest callback delivered. The call count tells an answer that has not come from one
// that came with failure or empty text.
struct ClientAnswer
{
    int calls = 0;
    bool success = false;
    std::string text;
    Ref<JsonObject> table;
};
// Shared by the callbacks of this file's tests, which capture nothing and so can only reach static
// state. It has to be reset before each request whose answer is awaited.
ClientAnswer s_Answer;

Ref<OnlineServices::DownloadCallback> RecordResult()
{
    return OnlineServices::DownloadCallback::FromLambda(
        [](bool success, Ref<System::String> text)
        {
            ++s_Answer.calls;
            s_Answer.success = success;
            s_Answer.text = Utf8(text);
        });
}

// An upload callback carries no success flag, so success keeps its earlier value and only the text
// and the count tell the outcome.
Ref<OnlineServices::UploadCallback> RecordUpload()
{
    return OnlineServices::UploadCallback::FromLambda(
        [](Ref<System::String> text)
        {
            ++s_Answer.calls;
            s_Answer.text = Utf8(text);
        });
}

LoopbackResponse Body(const std::string& text, const std::string& status = "200 OK")
{
    LoopbackResponse response;
    response.status = status;
    response.body = text;
    return response;
}

// Compares values by their JSON text, which also covers member order and number format. Values the
// writer cannot express raise ArgumentException instead of giving text.
std::string Written(Ref<System::Object> value)
{
    return corlib::JsonWrite(value.Get());
}

// A parse failure is recorded with the text and the reader's message, but the test goes on with
// the null value the reader leaves.
Ref<System::Object> Read(const std::string& text)
{
    Ref<System::Object> value;
    std::string error;
    EXPECT_TRUE(corlib::JsonRead(text, value, &error)) << text << ": " << error;
    return value;
}

class OnlineServicesTest : public OnlineFixture
{
protected:
    void SetUp() override
    {
        OnlineFixture::SetUp();
        s_Answer = ClientAnswer();
    }
    // Runs frames until a callback has counted itself. With a count left over from an earlier
    // request it would return at once and the test would read the old answer.
    bool Answered()
    {
        return RunUntil([] { return s_Answer.calls > 0; });
    }
};

// Packs a small JSON text, uploads it for one user and reads it back as the same user; unpacking
// the answer must give the original text exactly, so neither form encoding nor JSON quoting may
// alter the packed data.
TEST_F(OnlineServicesTest, UploadedPackedDataComesBackThroughDownload)
{
    const std::string json = "{\"level\":\"12\",\"stars\":\"3\"}";
    OnlineServices::UploadData(tovanix::TextTools::Pack(Text(json)), Text("u1"), RecordUpload());
    ASSERT_TRUE(Answered());
    EXPECT_EQ(s_Answer.text, "OK");
    const ServedRequest upload = m_Service->Requests().at(0);
    EXPECT_EQ(upload.path, std::string("/") + OnlineServices::kUploadPath);
    EXPECT_EQ(upload.fields.at("user"), "u1");
    EXPECT_EQ(upload.fields.at("game"), OnlineServices::kGameName);

    // Without this reset the upload's count would satisfy the next wait before the download had
    // been answered.
    s_Answer = ClientAnswer();
    OnlineServices::DownloadData(Text("u1"), RecordResult());
    ASSERT_TRUE(Answered());
    EXPECT_TRUE(s_Answer.success);
    EXPECT_EQ(Utf8(tovanix::TextTools::Unpack(Text(s_Answer.text))), json);
}

// Only an object with a payload that is not null counts as success. A numeric payload is handed on
// as its text, and the other failures are told apart by their message.
TEST_F(OnlineServicesTest, DownloadAnswersAreCheckedBeforeTheyReachTheCaller)
{
    struct Case
    {
        std::string answer; // "" here: the service's own (no data stored)
        bool success;
        std::string text;
    };
    // The empty case has to stay first: a fixed answer remains in force once given, so the
    // service's own no-data reply could not be reached after any later case.
    const std::vector<Case> cases = {
        {"", false, OnlineServices::kNoData},
        {"{\"payload\":\"abc\"}", true, "abc"},
        {"{\"payload\":12}", true, "12"},
        {"[\"payload\"]", false, OnlineServices::kNotAnObject},
        {"\"text\"", false, OnlineServices::kNotAnObject},
        {"{\"other\":\"abc\"}", false, OnlineServices::kMissingAnswerData},
        {"{\"payload\":null}", false, OnlineServices::kMissingAnswerData},
    };
    for (const Case& c : cases)
    {
        if (!c.answer.empty())
            m_Service->Answer("/progress/download", Body(c.answer));
        s_Answer = ClientAnswer();
        OnlineServices::DownloadData(Text("nobody"), RecordResult());
        ASSERT_TRUE(Answered()) << c.answer;
        // Exactly one call is expected, so a rejected answer must not be reported a second time.
        EXPECT_EQ(s_Answer.calls, 1);
        EXPECT_EQ(s_Answer.success, c.success) << c.answer;
        EXPECT_EQ(s_Answer.text, c.text) << c.answer;
    }
    m_Service->Answer("/progress/download", Body("{broken"));
    s_Answer = ClientAnswer();
    OnlineServices::DownloadData(Text("nobody"), RecordResult());
    ASSERT_TRUE(Answered());
    EXPECT_FALSE(s_Answer.success);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The rest of the message is left open and is printed on failure.
    EXPECT_EQ(s_Answer.text.rfind(OnlineServices::kBadAnswerPrefix, 0), 0u) << s_Answer.text;
}

// Empty and null inputs are both tried. No frame runs between a call and its check, so the
// callback has to be invoked inside the call itself.
TEST_F(OnlineServicesTest, MissingInputIsAnsweredAtOnceAndStartsNoRunner)
{
    // Offline, a runner would store its request: nothing may be stored.
    SetOnline(false);
    OnlineServices::UploadData(Text(""), Text("u1"), RecordUpload());
    EXPECT_EQ(s_Answer.text, OnlineServices::kMissingData);
    OnlineServices::UploadData(Text("data"), nullptr, RecordUpload());
    EXPECT_EQ(s_Answer.text, OnlineServices::kMissingId);
    OnlineServices::DownloadData(Text(""), RecordResult());
    EXPECT_FALSE(s_Answer.success);
    EXPECT_EQ(s_Answer.text, OnlineServices::kMissingId);
    // The answer is not reset between the three calls, so the count proves that each of them
    // called back once.
    EXPECT_EQ(s_Answer.calls, 3);
    EXPECT_FALSE(tovanix::SaveManager::HasKey(Text(tovanix::WebRequestRunner::kCounterKey)));
    EXPECT_EQ(RunnerCount(), 0);
}

// The failure is reported within the call, before a frame runs. The stored entry has number 1,
// being the first request stored in this test.
TEST_F(OnlineServicesTest, OfflineDownloadIsARequestFailureAndTheRequestIsStored)
{
    SetOnline(false);
    OnlineServices::DownloadData(Text("u1"), RecordResult());
    EXPECT_EQ(s_Answer.calls, 1);
    EXPECT_FALSE(s_Answer.success);
    EXPECT_EQ(s_Answer.text, OnlineServices::kRequestFailed);
    EXPECT_TRUE(tovanix::SaveManager::HasKey(tovanix::WebRequestRunner::EntryKey(1)));
}

// Values are matched to names by position. Two values for three names still report success but
// leave the table empty, whereas three values fill it, a null included.
TEST_F(OnlineServicesTest, GetValuesFillsTheTableOnlyWhenEveryNameHasAnAnswer)
{
    Ref<OnlineServices::NameList> names = New<OnlineServices::NameList>();
    for (const char* name : {"a", "b", "c"})
        names->Add(Text(name));
    Ref<OnlineServices::ValuesCallback> record = OnlineServices::ValuesCallback::FromLambda(
        [](bool success, Ref<JsonObject> table)
        {
            ++s_Answer.calls;
            s_Answer.success = success;
            s_Answer.table = table;
        });

    m_Service->Answer("/values/get", Body("[1,\"two\"]"));
    OnlineServices::GetValues(Text("k"), names, record);
    ASSERT_TRUE(Answered());
    EXPECT_TRUE(s_Answer.success);
    ASSERT_TRUE(s_Answer.table);
    EXPECT_EQ(s_Answer.table->Count(), 0);
    // The names travel as JSON text inside a string member, which is why they can be read from the
    // string fields.
    EXPECT_EQ(m_Service->Requests().at(0).fields.at("value"), "[\"a\",\"b\",\"c\"]");

    m_Service->Answer("/values/get", Body("[1,\"two\",null]"));
    s_Answer = ClientAnswer();
    OnlineServices::GetValues(Text("k"), names, record);
    ASSERT_TRUE(Answered());
    ASSERT_TRUE(s_Answer.table);
    EXPECT_EQ(Written(Ref<System::Object>(s_Answer.table)), "{\"a\":1,\"b\":\"two\",\"c\":null}");

    // No names: refused at once, nothing sent.
    s_Answer = ClientAnswer();
    OnlineServices::GetValues(Text("k"), New<OnlineServices::NameList>(), record);
    EXPECT_EQ(s_Answer.calls, 1);
    EXPECT_FALSE(s_Answer.success);
    EXPECT_FALSE(s_Answer.table);
    ASSERT_TRUE(RunUntilIdle());
    // Still the two requests made above. Waiting for the runners first gives a request sent by
    // mistake the time to be recorded.
    EXPECT_EQ(m_Service->Requests().size(), 2u);
}

// The word must be lowercase and unquoted, and the status has to be a success too: the same text
// with status 500 gives false.
TEST_F(OnlineServicesTest, QueryFlagIsTrueOnlyForTheJsonWordTrue)
{
    const std::vector<std::pair<LoopbackResponse, bool>> cases = {
        {Body("true"), true},
        {Body("True"), false},
        {Body("\"true\""), false},
        {Body("1"), false},
        {Body("true", "500 Internal Server Error"), false},
    };
    Ref<OnlineServices::FlagCallback> record = OnlineServices::FlagCallback::FromLambda(
        [](bool flag)
        {
            ++s_Answer.calls;
            s_Answer.success = flag;
        });
    for (const auto& [response, expected] : cases)
    {
        m_Service->Answer("/flag", response);
        s_Answer = ClientAnswer();
        // The query is built by the reader and sent as text, so the check after the loop also
        // covers the client writing it back unchanged.
        OnlineServices::QueryFlag(Read("{\"q\":[1,2]}"), record);
        ASSERT_TRUE(Answered());
        EXPECT_EQ(s_Answer.success, expected) << response.body << " " << response.status;
    }
    EXPECT_EQ(m_Service->Requests().at(0).fields.at("query"), "{\"q\":[1,2]}");
}

// The two calls differ on a wrong or broken answer: a table request delivers an empty table, a
// list request delivers null, recorded here as "none".
TEST_F(OnlineServicesTest, TablesAndListsComeFromAnswersOfTheirOwnKindOnly)
{
    Ref<OnlineServices::TableCallback> onTable = OnlineServices::TableCallback::FromLambda(
        [](Ref<JsonObject> table)
        {
            ++s_Answer.calls;
            s_Answer.text = Written(Ref<System::Object>(table));
        });
    Ref<OnlineServices::ListCallback> onList = OnlineServices::ListCallback::FromLambda(
        [](Ref<JsonArray> list)
        {
            ++s_Answer.calls;
            s_Answer.text = list ? Written(Ref<System::Object>(list)) : "none";
        });
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"/table", "{\"a\":[true]}", "{\"a\":[true]}"},
        {"/table", "[1]", "{}"},
        {"/table", "oops", "{}"},
        {"/list", "[1,{\"b\":2.5}]", "[1,{\"b\":2.5}]"},
        {"/list", "{\"a\":1}", "none"},
        {"/list", OnlineServices::kNoList, "none"},
    };
    for (const auto& [path, answer, expected] : cases)
    {
        m_Service->Answer(path, Body(answer));
        s_Answer = ClientAnswer();
        if (path == "/table")
            OnlineServices::FetchTable(nullptr, onTable);
        else
            OnlineServices::FetchList(nullptr, onList);
        ASSERT_TRUE(Answered()) << answer;
        EXPECT_EQ(s_Answer.text, expected) << path << " " << answer;
    }
}

TEST_F(OnlineServicesTest, SpreadRequestsCarryTheirArgumentsAsJsonAndPassTheAnswerOn)
{
    for (const char* path : {"/values/set", "/text", "/entry", "/record"})
        m_Service->Answer(path, Body("done"));
    std::vector<std::string> answers;
    static std::vector<std::string>* s_Answers = nullptr;
    // A static pointer lets callbacks without captures add to the local vector. The vector must
    // outlive the requests, so they have to finish before the test ends.
    s_Answers = &answers;
    Ref<OnlineServices::ResultCallback> onResult = OnlineServices::ResultCallback::FromLambda(
        [](bool success, Ref<System::String> text)
        { s_Answers->push_back((success ? "ok " : "failed ") + Utf8(text)); });
    OnlineServices::SetValue(Text("best"), Read("{\"stars\":[3,2]}"), onResult);
    OnlineServices::RequestText(Text("hello"), onResult);
    OnlineServices::SubmitEntry(Text("name"), Text("other"), 7,
                                OnlineServices::FlagCallback::FromLambda(
                                    [](bool flag) { s_Answers->push_back(flag ? "submitted" : "refused"); }));
    OnlineServices::SendRecord(Read("[1]"), nullptr, 42,
                               OnlineServices::DoneCallback::FromLambda([] { s_Answers->push_back("recorded"); }));
    ASSERT_TRUE(RunUntilIdle());
    // Requests run side by side and may finish in any order, so the answers are sorted before
    // being compared.
    std::sort(answers.begin(), answers.end());
    EXPECT_EQ(answers, (std::vector<std::string>{"ok done", "ok done", "recorded", "submitted"}));

    std::map<std::string, std::string> bodies;
    for (const ServedRequest& request : m_Service->Requests())
        bodies[request.path] = request.form.at("body");
    // The value is JSON text held in a JSON string, hence the escaped quotes. In the record
    // request below, a null object is likewise sent as the text "null".
    EXPECT_EQ(bodies["/values/set"], "{\"key\":\"best\",\"value\":\"{\\\"stars\\\":[3,2]}\"}");
    EXPECT_EQ(bodies["/text"], "{\"entry\":\"hello\"}");
    EXPECT_EQ(bodies["/entry"], "{\"entry\":\"name\",\"count\":7,\"second\":\"other\"}");
    EXPECT_EQ(bodies["/record"], "{\"first\":\"[1]\",\"second\":\"null\",\"number\":42}");

    // A value's text: texts, and JSON numbers read from the given JSON.
    const std::vector<std::tuple<const char*, bool, int32_t>> numbers = {
        {"12", false, 12}, {"-3", true, -3}, {"1.5", false, 0}, {"abc", false, 0}, {"null", true, 0}};
    // The flag chooses between a plain text and a value read from JSON, so "12" arrives as a
    // string and -3 as a number. Fractions, words and null give 0.
    for (const auto& [text, json, expected] : numbers)
        EXPECT_EQ(OnlineServices::ParseIntOrZero(json ? Read(text) : Ref<System::Object>(Text(text))), expected)
            << text;
}

// Each text must come back character for character, so member order and number format are kept.
// The largest int64 shows that integers do not pass through double, which would round it up by
// one.
TEST(OnlineJsonTest, ValuesRoundTripThroughTheReaderAndWriter)
{
    EnsureGameTestWorld();
    const std::vector<std::string> texts = {
        "{\"a\":[1,-2,3.5,true,false,null],\"b\":{\"c\":\"é\\n\\\"\"}}",
        "[]",
        "{}",
        "\"text\"",
        "9223372036854775807",
        "1e300",
    };
    for (const std::string& text : texts)
        EXPECT_EQ(Written(Read(text)), text);
    // Escapes are read; the writer gives UTF-8 as it is.
    EXPECT_EQ(Written(Read("\"\\u00e9\"")), "\"é\"");
    // A later duplicate member wins; whitespace around the value is allowed.
    EXPECT_EQ(Written(Read(" {\"a\":1,\"a\":2} ")), "{\"a\":2}");
    // Numbers: integers as int64, others as double; a float keeps its own digits.
    EXPECT_TRUE(Is<System::String>(Read("\"1\"")));
    float single = 0.1f;
    // Widened to double this float would print as 0.10000000149011612, so the writer has to format
    // it at float precision.
    EXPECT_EQ(Written(Ref<System::Object>(ambrel::BoxValue(ambrel::ClassOf<float>(), &single))), "0.1");
}

TEST(OnlineJsonTest, BadTextAndUnwritableValuesFailCleanly)
{
    EnsureGameTestWorld();
    // Covers empty and cut-off text, a trailing comma, a missing colon, a second value, a byte
    // that is not valid UTF-8, trailing characters and nesting 100 deep.
    const std::vector<std::string> bad = {
        "",          "{",          "[1,]",
        "{\"a\" 1}", "tru",        "1 2",
        "\"\xff\"",  "{\"a\":1}x", std::string(100, '[') + std::string(100, ']'),
    };
    for (const std::string& text : bad)
    {
        // Starts out filled, so the null check below proves that a failed read clears the value
        // and does not merely leave it alone.
        Ref<System::Object> value = Text("left over");
        std::string error;
        EXPECT_FALSE(corlib::JsonRead(text, value, &error)) << text;
        EXPECT_FALSE(value);
        EXPECT_FALSE(error.empty());
    }
    // Nesting right at the limit still reads.
    Ref<System::Object> deep;
    // Depth 64 is accepted where 100 was refused above. The error pointer may be null when the
    // caller does not want the message.
    EXPECT_TRUE(corlib::JsonRead(std::string(64, '[') + std::string(64, ']'), deep, nullptr));

    double nan = std::nan("");
    Ref<JsonObject> cyclic = New<JsonObject>();
    // The table contains itself, so a writer that followed members without a check would never
    // finish.
    cyclic->set_Item(Text("self"), Ref<System::Object>(cyclic));
    for (Ref<System::Object> value :
         {Ref<System::Object>(ambrel::BoxValue(ambrel::ClassOf<double>(), &nan)), Ref<System::Object>(cyclic),
          Ref<System::Object>(New<OnlineServices::NameList>())})
        EXPECT_EQ(RaisedClassName([&] { corlib::JsonWrite(value.Get()); }), "ArgumentException");
}
} // namespace
} // namespace GameTests
