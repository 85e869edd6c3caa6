#pragma once
// StatusHelper: the status code of a web response and what it means.
#include <cstdint>

class StatusHelper
{
public:
    int64_t GetStatus() const { return m_Status; }
    int32_t SetStatus(int64_t code)
    {
        m_Status = code;
        return 0;
    }
    bool IsError() const { return m_Status >= 400; }
    // 300-308 except 304 (not modified) and 306 (unused).
    bool IsRedirect() const { return m_Status >= 300 && m_Status <= 308 && m_Status != 304 && m_Status != 306; }
    // False for a redirect and for the interim 100 and 101.
    bool IsFinalResponse() const { return !IsRedirect() && m_Status != 100 && m_Status != 101; }

private:
    int64_t m_Status = 0;
};
