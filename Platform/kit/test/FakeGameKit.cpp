/*
 * Plays the part of a game service for tests: requests are logged as text and answered from values
 * a test has set beforehand. A load or report request copies its scripted result under the lock
 * and wraps it with the caller's completion, and Answer either runs that closure at once or holds
 * it. Held answers are run later by index or all together, on the calling thread or on a
 * FakeGameKitThread that stands for a service's own queue. Because results are fixed when the
 * request is made, changing the scripted values afterwards does not alter an answer already held.
 * The game center view is separate: its callback waits for FinishGameCenterView.
 */
#include "Platform/kit/test/FakeGameKit.h"

#include <algorithm>
#include <utility>

namespace kit
{
// Starts the worker at once. atExit, if given, runs on that worker as the last thing it does.
FakeGameKitThread::FakeGameKitThread(std::function<void()> atExit)
    : m_AtExit(std::move(atExit))
    , m_Thread([this] { Loop(); })
{
}

FakeGameKitThread::~FakeGameKitThread()
{
    {
        // The flag is set under the lock so that the worker cannot check its condition, miss the
        // change and then sleep through the wake-up. The join that follows means atExit has
        // finished before the destructor returns, and that the object must not be destroyed from
        // its own worker.
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Stop = true;
    }
    m_Wake.notify_all();
    m_Thread.join();
}

// Runs work on the worker and blocks until it has returned. That wait is what allows only a
// pointer to the caller's function to be passed. There is one slot for work, so one caller at a
// time may use it, and calling it from inside work would wait for ever on the very thread that has
// to finish.
void FakeGameKitThread::Run(const std::function<void()>& work)
{
    std::unique_lock<std::mutex> lock(m_Lock);
    m_Work = &work;
    m_Done = false;
    m_Wake.notify_all();
    m_Wake.wait(lock, [this] { return m_Done; });
}

// The worker's loop: sleep until there is work or a stop, run the work without the lock, report it
// done, and sleep again.
void FakeGameKitThread::Loop()
{
    std::unique_lock<std::mutex> lock(m_Lock);
    for (;;)
    {
        m_Wake.wait(lock, [this] { return m_Stop || m_Work != nullptr; });
        // Waking with no work means a stop was asked for. Work that is already waiting is run
        // first, even if the stop flag is set.
        if (m_Work == nullptr)
            break;
        const std::function<void()>* work = m_Work;
        lock.unlock();
        (*work)();
        lock.lock();
        // The slot is cleared before the next wait; otherwise the loop would run the same pointer
        // again, possibly after the caller's function is gone. The caller waits on m_Done rather
        // than on the slot, and shares the condition variable with the worker.
        m_Work = nullptr;
        m_Done = true;
        m_Wake.notify_all();
    }
    // The exit callback runs without the lock, like the work itself.
    lock.unlock();
    if (m_AtExit)
        m_AtExit();
}

const std::vector<uint8_t>& FakeGameKitPhotoPng()
{
    // Built once on first use and handed out by reference, so repeated calls give the same bytes.
    static const std::vector<uint8_t> s_Png = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
        0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00,
        0x0d, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x00, 0x05, 0x00, 0x01, 0xff,
        0x89, 0x99, 0x3d, 0x1d, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
    return s_Png;
}

namespace
{
GameKitImage FakePhoto()
{
    return GameKitImage{1, 1, FakeGameKitPhotoPng()};
}
} // namespace

// Affects only answers made from now on. Those already held stay held until they are run, even
// after switching to answering at once.
void FakeGameKit::SetAnswersAtOnce(bool atOnce)
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    m_AtOnce = atOnce;
}

size_t FakeGameKit::PendingCount()
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    return m_Held.size();
}

// Runs one held answer, chosen by its place in the queue, so a test can deliver answers out of
// order. With A, B and C held, index 1 runs B and leaves A and C, and C then has index 1. Returns
// false when the index is past the end.
bool FakeGameKit::RunHeld(size_t index, FakeGameKitThread* thread)
{
    std::function<void()> completion;
    {
        std::lock_guard<std::recursive_mutex> lock(m_Lock);
        if (index >= m_Held.size())
            return false;
        // The answer leaves the queue before it runs and the lock is released in between. A
        // completion on the worker that makes a new request would otherwise block on this lock
        // while this thread waits for the worker; a recursive lock helps only within one thread.
        completion = std::move(m_Held[index]);
        m_Held.erase(m_Held.begin() + static_cast<std::ptrdiff_t>(index));
    }
    if (thread != nullptr)
        thread->Run(completion);
    else
        completion();
    return true;
}

void FakeGameKit::RunAll(FakeGameKitThread* thread)
{
    // The number of answers is not fixed in advance, so requests that completions make on the way
    // can be served in the same call. Completions that keep asking again would keep it going.
    while (RunNext(thread))
    {
    }
}

bool FakeGameKit::FinishGameCenterView()
{
    std::function<void()> finished;
    {
        std::lock_guard<std::recursive_mutex> lock(m_Lock);
        // The callback is taken out before it is called, so it runs once, and it may present
        // another view itself without having the new callback wiped. A second call with nothing
        // presented returns false.
        finished = std::exchange(m_ViewFinished, {});
    }
    if (!finished)
        return false;
    finished();
    return true;
}

std::vector<std::string> FakeGameKit::Requests()
{
    // Returns a copy, so a test can look through the log while other threads add to it.
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    return m_Requests;
}

void FakeGameKit::Note(std::string line)
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    m_Requests.push_back(std::move(line));
}

// Answers are computed when the request is made and run without the lock, so
// a completion that makes the next request never waits on the fake.
void FakeGameKit::Answer(std::function<void()> completion)
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_Lock);
        if (!m_AtOnce)
        {
            // Appended in request order, so index 0 is the oldest answer still held.
            m_Held.push_back(std::move(completion));
            return;
        }
    }
    completion();
}

// Looks players up in the order of the identifiers, not of the player list. Unknown identifiers
// are skipped and repeated ones give repeated players: asking for b, z, b with no z known returns
// b twice. It takes no lock itself; its callers hold it.
std::vector<GameKitPlayer> FakeGameKit::PlayersFor(const std::vector<std::string>& identifiers)
{
    std::vector<GameKitPlayer> found;
    for (const std::string& id : identifiers)
    {
        auto at =
            std::find_if(players.begin(), players.end(), [&](const GameKitPlayer& p) { return p.playerID == id; });
        if (at != players.end())
            found.push_back(*at);
    }
    return found;
}

bool FakeGameKit::IsAuthenticated()
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    return authenticated;
}

std::optional<std::string> FakeGameKit::LocalAlias()
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    return alias;
}

std::string FakeGameKit::LocalPlayerID()
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    return playerID;
}

bool FakeGameKit::IsUnderage()
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    return underage;
}

// Either asks for a login view or settles the sign-in. With needsLoginView set, the handler gets
// true and no error, and authenticated stays as it was. Otherwise it gets false with the scripted
// error, if there is one.
void FakeGameKit::Authenticate(std::function<void(bool, GameKitResult)> handler)
{
    Note("Authenticate");
    bool showLogin = false;
    GameKitResult error;
    {
        std::lock_guard<std::recursive_mutex> lock(m_Lock);
        // Kept so that PresentLoginView can call the same handler a second time with the outcome.
        m_AuthenticateHandler = handler;
        showLogin = needsLoginView;
        if (!showLogin)
        {
            error = signInError;
            // The state changes when the request is made, so IsAuthenticated already reports the
            // outcome while the answer is still held.
            authenticated = !signInError.has_value();
        }
    }
    Answer([handler, showLogin, error] { handler(showLogin, showLogin ? GameKitResult() : error); });
}

// Completes a sign-in that asked for a view, calling the stored handler with false and the
// scripted error. If Authenticate was never called, the state still changes but nobody is told.
void FakeGameKit::PresentLoginView()
{
    Note("PresentLoginView");
    std::function<void(bool, GameKitResult)> handler;
    GameKitResult error;
    {
        std::lock_guard<std::recursive_mutex> lock(m_Lock);
        handler = m_AuthenticateHandler;
        error = signInError;
        authenticated = !signInError.has_value();
        // A later Authenticate then goes straight to its result without asking for the view again.
        needsLoginView = false;
    }
    if (handler)
        Answer([handler, error] { handler(false, error); });
}

void FakeGameKit::LoadPhoto(const std::string& id,
                            std::function<void(std::optional<GameKitImage>, GameKitResult)> completion)
{
    Note("LoadPhoto " + id);
    bool fails = false;
    {
        std::lock_guard<std::recursive_mutex> lock(m_Lock);
        // Whether the photo fails is decided per identifier at request time; an identifier that is
        // not listed as failing succeeds, even if no such player exists.
        fails = failingPhotos.count(id) != 0;
    }
    Answer(
        [completion, fails]
        {
            if (fails)
                completion(std::nullopt, GameKitError{"The photo could not be loaded."});
            else
                completion(FakePhoto(), std::nullopt);
        });
}

bool FakeGameKit::HasFriendPlayerLoader()
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    return friendPlayerLoader;
}

void FakeGameKit::LoadFriendPlayers(std::function<void(std::vector<GameKitPlayer>, GameKitResult)> completion)
{
    Note("LoadFriendPlayers");
    std::vector<GameKitPlayer> found;
    GameKitResult error;
    {
        std::lock_guard<std::recursive_mutex> lock(m_Lock);
        found = PlayersFor(friendIDs);
        // The flag is set on the copies, so the scripted players keep their own value.
        for (GameKitPlayer& player : found)
            player.isFriend = true;
        error = playersError;
    }
    // An error replaces the list rather than joining it: the completion gets either players or an
    // error, with an empty list in the second case.
    Answer([completion, found, error] { completion(error ? std::vector<GameKitPlayer>() : found, error); });
}

void FakeGameKit::LoadFriendIdentifiers(std::function<void(std::vector<std::string>, GameKitResult)> completion)
{
    Note("LoadFriendIdentifiers");
    std::vector<std::string> ids;
    GameKitResult error;
    {
        std::lock_guard<std::recursive_mutex> lock(m_Lock);
        ids = friendIDs;
        error = playersError;
    }
    Answer([completion, ids, error] { completion(error ? std::vector<std::string>() : ids, error); });
}

void FakeGameKit::LoadPlayers(const std::vector<std::string>& identifiers,
                              std::function<void(std::vector<GameKitPlayer>, GameKitResult)> completion)
{
    // The identifiers are logged in the order given, so a request for a and b reads "LoadPlayers a
    // b", and an empty one just "LoadPlayers".
    std::string line = "LoadPlayers";
    for (const std::string& id : identifiers)
        line += " " + id;
    Note(line);
    std::vector<GameKitPlayer> found;
    GameKitResult error;
    {
        std::lock_guard<std::recursive_mutex> lock(m_Lock);
        found = PlayersFor(identifiers);
        error = playersError;
    }
    Answer([completion, found, error] { completion(error ? std::vector<GameKitPlayer>() : found, error); });
}

void FakeGameKit::LoadAchievementDescriptions(
    std::function<void(std::vector<GameKitAchievementDescription>, GameKitResult)> completion)
{
    Note("LoadAchievementDescriptions");
    std::vector<GameKitAchievementDescription> found;
    GameKitResult error;
    {
        std::lock_guard<std::recursive_mutex> lock(m_Lock);
        found = descriptions;
        error = descriptionsError;
    }
    Answer([completion, found, error]
           { completion(error ? std::vector<GameKitAchievementDescription>() : found, error); });
}

void FakeGameKit::LoadDescriptionImage(const std::string& identifier,
                                       std::function<void(std::optional<GameKitImage>, GameKitResult)> completion)
{
    Note("LoadDescriptionImage " + identifier);
    bool fails = false;
    {
        std::lock_guard<std::recursive_mutex> lock(m_Lock);
        fails = failingDescriptionImages.count(identifier) != 0;
    }
    Answer(
        [completion, fails]
        {
            if (fails)
                completion(std::nullopt, GameKitError{"The image could not be loaded."});
            else
                completion(FakePhoto(), std::nullopt);
        });
}

void FakeGameKit::LoadAchievements(std::function<void(std::vector<GameKitAchievement>, GameKitResult)> completion)
{
    Note("LoadAchievements");
    std::vector<GameKitAchievement> found;
    GameKitResult error;
    {
        std::lock_guard<std::recursive_mutex> lock(m_Lock);
        // This is the scripted list as it stands. Reports and resets made through the fake do not
        // change it.
        found = achievements;
        error = achievementsError;
    }
    Answer([completion, found, error] { completion(error ? std::vector<GameKitAchievement>() : found, error); });
}

// Logs one line for each achievement and answers once for the whole batch. An empty batch logs
// nothing but is still answered. The lines are added under a single lock, so another thread's
// requests cannot fall between them.
void FakeGameKit::ReportAchievements(const std::vector<GameKitAchievement>& reported,
                                     std::function<void(GameKitResult)> completion)
{
    GameKitResult error;
    {
        std::lock_guard<std::recursive_mutex> lock(m_Lock);
        error = reportError;
        for (const GameKitAchievement& achievement : reported)
        {
            std::string percent = std::to_string(achievement.percentComplete);
            // Trims the fixed six decimals: 33.500000 becomes 33.5, and 50.000000 becomes "50."
            // and then 50 once the point is dropped. The zeros of 100 survive because the trimming
            // stops at the point.
            percent.erase(percent.find_last_not_of('0') + 1);
            if (!percent.empty() && percent.back() == '.')
                percent.pop_back();
            m_Requests.push_back("ReportAchievements " + achievement.identifier + " " + percent + " banner " +
                                 (achievement.showsCompletionBanner ? "1" : "0"));
        }
    }
    Answer([completion, error] { completion(error); });
}

void FakeGameKit::ResetAchievements(std::function<void(GameKitResult)> completion)
{
    Note("ResetAchievements");
    GameKitResult error;
    {
        std::lock_guard<std::recursive_mutex> lock(m_Lock);
        error = resetError;
    }
    Answer([completion, error] { completion(error); });
}

void FakeGameKit::ReportScore(const std::string& leaderboardIdentifier, int64_t value,
                              std::function<void(GameKitResult)> completion)
{
    // The score appears only in the log; LoadScores will not return it unless the test puts it in
    // the scripted scores.
    Note("ReportScore " + leaderboardIdentifier + " " + std::to_string(value));
    GameKitResult error;
    {
        std::lock_guard<std::recursive_mutex> lock(m_Lock);
        error = scoreReportError;
    }
    Answer([completion, error] { completion(error); });
}

void FakeGameKit::LoadScores(const GameKitLeaderboardQuery& query,
                             std::function<void(GameKitLeaderboardScores, GameKitResult)> completion)
{
    // A dash marks a query without a player list, which keeps it apart from an empty list, logged
    // as nothing after "ids".
    std::string ids = "-";
    if (query.playerIDs)
    {
        ids.clear();
        for (const std::string& id : *query.playerIDs)
            ids += (ids.empty() ? "" : ",") + id;
    }
    // The range is written as location and length, so 25 entries from 1 read "1+25".
    Note("LoadScores " + query.identifier + " time " + std::to_string(query.timeScope) + " players " +
         std::to_string(query.playerScope) + " range " + std::to_string(query.rangeLocation) + "+" +
         std::to_string(query.rangeLength) + " ids " + ids);
    GameKitLeaderboardScores answer;
    GameKitResult error;
    {
        std::lock_guard<std::recursive_mutex> lock(m_Lock);
        error = scoresError;
        // The query does not filter anything: whatever range or players were asked for, the full
        // scripted answer comes back. On an error the answer keeps its default values.
        if (!error)
        {
            answer.scores = scores;
            answer.localPlayerScore = localPlayerScore;
            answer.maxRange = leaderboardMaxRange;
            answer.title = leaderboardTitle;
        }
    }
    Answer([completion, answer, error] { completion(answer, error); });
}

void FakeGameKit::PresentGameCenterView(GameKitViewState state, const std::optional<std::string>& leaderboard,
                                        int32_t timeScope, std::function<void()> finished)
{
    Note("PresentGameCenterView " + std::to_string(state) + " " + leaderboard.value_or("-") + " " +
         std::to_string(timeScope));
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    // Stored directly instead of going through Answer, so the at-once setting has no effect here
    // and PendingCount does not include it. Presenting again before the first view is finished
    // replaces the earlier callback.
    m_ViewFinished = std::move(finished);
}
} // namespace kit
