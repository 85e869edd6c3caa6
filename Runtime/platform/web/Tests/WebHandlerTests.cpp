/*
 * Checks the parts of a web request without any network: the download buffer, the raw upload
 * source, the status classifier and the header map. The handler tests drive one object in the
 * order a transfer would, reserving, feeding and completing a download, or reading an upload until
 * it runs dry, and compare its state along the way. Handlers are created under the web-request
 * label and end with Release, while the status and header objects live on the stack. The table
 * tests build a fresh object for each row, so no row depends on an earlier one.
 */
#include "Runtime/platform/web/DownloadHandler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/memory/MemoryManager.h"
#include "Runtime/platform/web/HeaderMap.h"
#include "Runtime/platform/web/StatusHelper.h"
#include "Runtime/platform/web/UploadHandler.h"

namespace
{
// Copies by pointer and size, so the result does not depend on a terminator.
std::string WebTestText(const core::string& text)
{
    return std::string(text.data(), text.size());
}

TEST(DownloadHandlerBuffer, ProgressFollowsTheReservationAndCompletion)
{
    DownloadHandlerBuffer* buffer = VELTO_NEW(DownloadHandlerBuffer, kMemWebRequest);
    EXPECT_EQ(buffer->GetProgress(), 0.0f);

    // The announced 100 bytes become the divisor of the progress: nothing received reads 0, and 50
    // of 100 reads 0.5.
    buffer->ReserveForContentLength(100);
    EXPECT_EQ(buffer->GetProgress(), 0.0f);
    const std::vector<uint8_t> half(50, 7);
    EXPECT_EQ(buffer->ReceiveData(half.data(), 50), 50u);
    EXPECT_FLOAT_EQ(buffer->GetProgress(), 0.5f);
    EXPECT_EQ(buffer->GetLength(), 50u);
    EXPECT_EQ(buffer->GetBytesReceived(), 50u);
    EXPECT_EQ(buffer->GetData()[49], 7);

    // More than announced never reads above 1; completion reads 1 whatever arrived.
    EXPECT_EQ(buffer->ReceiveData(half.data(), 50), 50u);
    // This third block brings the total to 150 against 100 announced and is still taken in full:
    // the announcement bounds the ratio, not the data.
    EXPECT_EQ(buffer->ReceiveData(half.data(), 50), 50u);
    EXPECT_EQ(buffer->GetProgress(), 1.0f);
    buffer->OnCompleteContent();
    EXPECT_TRUE(buffer->IsContentComplete());
    EXPECT_EQ(buffer->GetProgress(), 1.0f);
    buffer->Release();

    DownloadHandlerBuffer* partial = VELTO_NEW(DownloadHandlerBuffer, kMemWebRequest);
    partial->ReserveForContentLength(100);
    // With 10 of 100 bytes the ratio alone would be 0.1, so the 1 read below can come only from
    // the completion.
    partial->ReceiveData(half.data(), 10);
    partial->OnCompleteContent();
    EXPECT_EQ(partial->GetProgress(), 1.0f);
    partial->Release();
}

TEST(DownloadHandlerBuffer, AnnouncedLengthReservesAtMostTheLimitButMeasuresProgress)
{
    DownloadHandlerBuffer* buffer = VELTO_NEW(DownloadHandlerBuffer, kMemWebRequest);
    const uint64_t announced = uint64_t(1) << 40; // a terabyte, from a server
    buffer->ReserveForContentLength(announced);
    // A length sent by a server sizes memory only up to the limit, while the full figure is kept
    // as the divisor for progress.
    EXPECT_LE(buffer->GetReservedLength(), kDownloadReserveLimit);
    EXPECT_EQ(buffer->GetAnnouncedLength(), announced);

    std::vector<uint8_t> piece(4096, 1);
    buffer->ReceiveData(piece.data(), static_cast<uint32_t>(piece.size()));
    // 4096 of 2^40 bytes is 2^-28, about 3.7e-9: tiny, but it must not round down to zero.
    EXPECT_GT(buffer->GetProgress(), 0.0f);
    EXPECT_LT(buffer->GetProgress(), 1e-6f);
    buffer->Release();

    // Past the reservation the array grows and keeps every byte.
    DownloadHandlerBuffer* growing = VELTO_NEW(DownloadHandlerBuffer, kMemWebRequest);
    growing->ReserveForContentLength(8);
    // Each byte holds its own index, so one lost, repeated or moved while the array grows shows at
    // its position.
    for (uint8_t i = 0; i < 40; ++i)
        growing->ReceiveData(&i, 1);
    ASSERT_EQ(growing->GetLength(), 40u);
    for (uint8_t i = 0; i < 40; ++i)
        EXPECT_EQ(growing->GetData()[i], i);
    growing->Release();
}

TEST(UploadHandlerRaw, ReadsInPiecesAndAnswersNoDataWithoutBytes)
{
    std::vector<uint8_t> bytes(300);
    // Values wrap at 256, so byte 299 holds 43, which differs both from the zeros written over the
    // source and from the 0xEE fill of the output.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i);
    UploadHandlerRaw* upload = VELTO_NEW(UploadHandlerRaw, kMemWebRequest, bytes.data(), bytes.size());
    bytes.assign(bytes.size(), 0); // the handler holds its own copy
    std::vector<uint8_t> out(1000, 0xEE);
    EXPECT_EQ(upload->ReadData(out.data(), 1, 100), 100u);
    EXPECT_EQ(upload->GetRemaining(), 200u);
    EXPECT_FLOAT_EQ(upload->GetProgress(), 1.0f / 3.0f);
    // Reset goes back to the first byte: the next read returns all 300, not the 200 that were
    // left.
    upload->Reset();
    EXPECT_EQ(upload->ReadData(out.data(), 1, 1000), 300u);
    EXPECT_EQ(out[299], static_cast<uint8_t>(299));
    // The read asked for 1000 bytes and got 300; the byte after them keeps its fill, so nothing is
    // written beyond the reported count.
    EXPECT_EQ(out[300], 0xEE);
    EXPECT_EQ(upload->ReadData(out.data(), 1, 1000), 0u);
    EXPECT_EQ(upload->GetRemaining(), 0u);
    EXPECT_EQ(upload->GetProgress(), 1.0f);
    upload->Release();

    // A length without a pointer and a pointer without a length both count as no body, and
    // progress with nothing to send reads 1.
    UploadHandlerRaw* none = VELTO_NEW(UploadHandlerRaw, kMemWebRequest, nullptr, 10);
    EXPECT_EQ(none->ReadData(out.data(), 1, 10), kUploadNoData);
    EXPECT_EQ(none->GetProgress(), 1.0f);
    EXPECT_EQ(none->GetData(), nullptr);
    none->Release();
    UploadHandlerRaw* empty = VELTO_NEW(UploadHandlerRaw, kMemWebRequest, out.data(), 0);
    EXPECT_EQ(empty->ReadData(out.data(), 1, 10), kUploadNoData);
    empty->Release();
}

TEST(StatusHelper, ClassifiesCodes)
{
    // The rows sit on the edges of the ranges: 304, 306 and 309 are final although their
    // neighbours redirect, and 399 is not yet an error. The 1xx codes are none of the three.
    const struct
    {
        int64_t code;
        bool error, redirect, final;
    } cases[] = {
        {200, false, false, true},  {304, false, false, true}, {306, false, false, true}, {302, false, true, false},
        {300, false, true, false},  {308, false, true, false}, {309, false, false, true}, {101, false, false, false},
        {100, false, false, false}, {404, true, false, true},  {399, false, false, true}, {500, true, false, true},
    };
    for (const auto& c : cases)
    {
        StatusHelper status;
        EXPECT_EQ(status.SetStatus(c.code), 0);
        EXPECT_EQ(status.GetStatus(), c.code);
        EXPECT_EQ(status.IsError(), c.error) << c.code;
        EXPECT_EQ(status.IsRedirect(), c.redirect) << c.code;
        EXPECT_EQ(status.IsFinalResponse(), c.final) << c.code;
    }
}

TEST(HeaderMap, ParsesHeaderText)
{
    // Repeated names join their values with a comma under the spelling seen first. In the row with
    // three A lines the value goes 1, then 1,2, then empty, because a blank value clears what was
    // joined before. Input lines may end in a bare line feed, but the printed ones end in CRLF.
    const struct
    {
        const char* name;
        const char* text;
        const char* printed;
    } cases[] = {
        {"names differing in case are one header", "content-type: a\r\nContent-Type:  b\r\n", "content-type: a,b\r\n"},
        {"a name and a colon give an empty value", "Name:\r\n", "Name: \r\n"},
        {"a colon-less line is ignored", "A: 1\r\nno colon here\r\nB: 2\r\n", "A: 1\r\nB: 2\r\n"},
        {"an empty value resets the accumulated one", "A: 1\nA: 2\nA:   \nB: x", "A: \r\nB: x\r\n"},
        {"trailing white space is kept", "A:\t v \r\n", "A: v \r\n"},
        {"white space only adds nothing", " \r\n\t", ""},
        {"empty text adds nothing", "", ""},
        {"text ending inside a name stops", "A: 1\r\nB", "A: 1\r\n"},
        {"the status line of a response is skipped", "HTTP/1.1 200 OK\r\nServer: t\r\n\r\n", "Server: t\r\n"},
    };
    for (const auto& c : cases)
    {
        HeaderMap map;
        map.ParseHeaders(core::string(c.text));
        EXPECT_EQ(WebTestText(map.ToText()), c.printed) << c.name;
    }
}

TEST(HeaderMap, SetHeaderReplacesOrAppends)
{
    HeaderMap map;
    map.SetHeader(core::string("Accept"), core::string("a"), false);
    map.SetHeader(core::string("ACCEPT"), core::string("b"), false);
    ASSERT_NE(map.Find(core::string("accept")), nullptr);
    EXPECT_EQ(WebTestText(*map.Find(core::string("accept"))), "a,b");
    // The flag replaces a,b by c instead of appending. The name keeps the spelling of the first
    // call, hence Accept in the text below.
    map.SetHeader(core::string("accept"), core::string("c"), true);
    EXPECT_EQ(WebTestText(map.ToText()), "Accept: c\r\n");
}
} // namespace
