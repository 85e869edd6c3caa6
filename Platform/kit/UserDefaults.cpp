#include "Platform/kit/UserDefaults.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "Platform/kit/RunLoop.h"

namespace kit
{
namespace
{
bool WriteAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size())
    {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : (slash == 0 ? std::string("/") : path.substr(0, slash));
}

bool ParseEntry(const rapidjson::Value& entry, PreferenceValue& out)
{
    if (!entry.IsArray() || entry.Size() != 2 || !entry[0].IsString() || entry[0].GetStringLength() != 1)
        return false;
    out.typeCode = entry[0].GetString()[0];
    const rapidjson::Value& value = entry[1];
    switch (out.typeCode)
    {
    case 'q':
        if (!value.IsInt64())
            return false;
        out.integer = value.GetInt64();
        return true;
    case 'f':
    case 'd':
        if (!value.IsNumber())
            return false;
        out.real = value.GetDouble();
        return true;
    case '@':
        if (!value.IsString())
            return false;
        out.text.assign(value.GetString(), value.GetStringLength());
        return true;
    default: return false;
    }
}
} // namespace

UserDefaults& UserDefaults::Standard()
{
    static UserDefaults s_Defaults;
    return s_Defaults;
}

UserDefaults::LoadResult UserDefaults::Open(const std::string& path)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Path = path;
    m_Values.clear();
    m_SaveScheduled = false;
    m_SaveOwed = false;
    ++m_Generation;
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return LoadResult::Missing;
    std::stringstream bytes;
    bytes << file.rdbuf();
    const std::string text = bytes.str();
    rapidjson::Document document;
    document.Parse(text.c_str(), text.size());
    bool sound = !document.HasParseError() && document.IsObject();
    std::map<std::string, PreferenceValue> values;
    if (sound)
    {
        for (auto it = document.MemberBegin(); it != document.MemberEnd() && sound; ++it)
        {
            PreferenceValue value;
            sound = ParseEntry(it->value, value);
            values[std::string(it->name.GetString(), it->name.GetStringLength())] = value;
        }
    }
    if (!sound)
    {
        // Kept aside for a look later; the store starts empty.
        std::rename(path.c_str(), (path + ".damaged").c_str());
        return LoadResult::Damaged;
    }
    m_Values = std::move(values);
    return LoadResult::Loaded;
}

void UserDefaults::SetScheduler(Scheduler scheduler)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Scheduler = std::move(scheduler);
}

void UserDefaults::SetInteger(const std::string& key, int64_t value)
{
    PreferenceValue v;
    v.typeCode = 'q';
    v.integer = value;
    Store(key, v);
}

void UserDefaults::SetFloat(const std::string& key, float value)
{
    PreferenceValue v;
    v.typeCode = 'f';
    v.real = value;
    Store(key, v);
}

void UserDefaults::SetString(const std::string& key, const std::string& value)
{
    PreferenceValue v;
    v.typeCode = '@';
    v.text = value;
    Store(key, v);
}

void UserDefaults::Store(const std::string& key, PreferenceValue value)
{
    bool schedule = false;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Values[key] = std::move(value);
        schedule = ClaimSaveLocked();
    }
    if (schedule)
        ScheduleSave();
}

std::optional<PreferenceValue> UserDefaults::Find(const std::string& key) const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    const auto found = m_Values.find(key);
    if (found == m_Values.end())
        return std::nullopt;
    return found->second;
}

void UserDefaults::Remove(const std::string& key)
{
    bool schedule = false;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        if (m_Values.erase(key) != 0)
            schedule = ClaimSaveLocked();
    }
    if (schedule)
        ScheduleSave();
}

std::vector<std::string> UserDefaults::Keys() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    std::vector<std::string> keys;
    for (const auto& entry : m_Values)
        keys.push_back(entry.first);
    return keys;
}

bool UserDefaults::Synchronize()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    if (m_Holds > 0)
    {
        m_SaveOwed = true;
        return true;
    }
    return WriteLocked();
}

void UserDefaults::HoldSaves()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    ++m_Holds;
}

bool UserDefaults::ReleaseSaves()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    if (m_Holds == 0 || --m_Holds > 0 || !m_SaveOwed)
        return true;
    m_SaveOwed = false;
    return WriteLocked();
}

void UserDefaults::Close()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Values.clear();
    m_Path.clear();
    m_SaveScheduled = false;
    m_SaveOwed = false;
    ++m_Generation;
}

bool UserDefaults::ClaimSaveLocked()
{
    if (m_Path.empty())
        return false;
    if (m_Holds > 0)
    {
        m_SaveOwed = true;
        return false;
    }
    if (m_SaveScheduled)
        return false;
    m_SaveScheduled = true;
    return true;
}

void UserDefaults::ScheduleSave()
{
    Scheduler scheduler;
    uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        scheduler = m_Scheduler;
        generation = m_Generation;
    }
    if (!scheduler)
    {
        RunLoop* loop = &RunLoop::Main();
        scheduler = [loop](double delay, std::function<void()> work) { loop->PerformAfter(delay, std::move(work)); };
    }
    scheduler(1.0, [this, generation] {
        std::lock_guard<std::mutex> lock(m_Lock);
        if (generation != m_Generation || !m_SaveScheduled)
            return;
        if (m_Holds > 0)
        {
            // Falls due inside a hold: the release writes instead.
            m_SaveScheduled = false;
            m_SaveOwed = true;
            return;
        }
        WriteLocked();
    });
}

bool UserDefaults::WriteLocked()
{
    m_SaveScheduled = false;
    if (m_Path.empty())
        return false;
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    for (const auto& entry : m_Values)
    {
        const PreferenceValue& v = entry.second;
        writer.Key(entry.first.c_str(), static_cast<rapidjson::SizeType>(entry.first.size()));
        writer.StartArray();
        const char code[2] = {v.typeCode, '\0'};
        writer.String(code, 1);
        if (v.typeCode == 'q')
            writer.Int64(v.integer);
        else if (v.typeCode == '@')
            writer.String(v.text.c_str(), static_cast<rapidjson::SizeType>(v.text.size()));
        else
            writer.Double(v.real);
        writer.EndArray();
    }
    writer.EndObject();
    const std::string bytes(buffer.GetString(), buffer.GetSize());

    const std::string temporary = m_Path + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool written = WriteAll(fd, bytes) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), m_Path.c_str()) != 0)
    {
        ::unlink(temporary.c_str());
        return false;
    }
    // The rename itself reaches the disk with its folder.
    const int folder = ::open(FolderOf(m_Path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0)
    {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}
} // namespace kit
