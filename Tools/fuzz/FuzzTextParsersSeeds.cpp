#include "Tools/fuzz/FuzzSeedSupport.h"

#include <string>

namespace fuzzseeds
{
// Texts for each of the target's parsers (command lines, colours, numbers,
// paths, UTF-8 and HTTP header texts, addresses), behind the byte that picks it.
void TextSeeds()
{
    const char* const kTexts[][2] = {
        {"\x00", "player -batchmode -logFile out.txt -stackTraceLogType Full -"},
        {"\x00", "player -runTests -automated -stackTraceLogType ScriptOnly x"},
        {"\x01", "#FF8800"},
        {"\x01", "#12345678"},
        {"\x01", "#abc"},
        {"\x01", "red"},
        {"\x02", "  -9223372036854775809"},
        {"\x02", "+42"},
        {"\x03", "-12.5000001"},
        {"\x03", "3.40282347e38"},
        {"\x04", "mem:/folder/sub/file.name.ext"},
        {"\x04", "//server\\share/a/../b.assets"},
        {"\x05", "plain ascii"},
        {"\x05", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xed\xa0\x80"},
        {"\x05", "HTTP/1.1 200 OK\r\ncontent-type: a\r\nContent-Type:  b\r\nName:\r\nno colon\r\n\r\n"},
        {"\x06", "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset='ISO-8859-1'\r\nSet-Cookie: a=1\r\n"
                 "set-cookie: b=2\r\nno separator\r\n: empty name\r\n"},
        {"\x07", "HTTP/1.1 404 Not Found\r\n"},
        {"\x07", "http://player:s%40fe@127.0.0.1:8080/save?slot=2#top"},
    };
    int index = 0;
    for (const auto& text : kTexts)
    {
        Bytes bytes(1, static_cast<uint8_t>(text[0][0]));
        const Bytes body = Text(text[1]);
        bytes.insert(bytes.end(), body.begin(), body.end());
        WriteSeed("text_parsers", "text" + std::to_string(index++), bytes);
    }
}
} // namespace fuzzseeds
