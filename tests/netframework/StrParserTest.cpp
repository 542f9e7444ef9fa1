/*
 * Checks a text parser that keeps a cursor, a status and the text. Most tests are tables: each row
 * sets up a fresh parser, runs one call and compares both the result and where the cursor ends up.
 * In these rows a search or conversion that fails leaves the cursor where it was, so that a caller
 * can try something else from the same place.
 */
#include "netframework/StrParser.h"

#include <gtest/gtest.h>

#include <functional>

namespace Zarvo::NetFramework {
namespace {

TEST(StrParser, StepsAndSearches)
{
    const struct {
        std::string text;
        int start;
        // Holds a member function directly, or a lambda where the step needs an argument.
        std::function<int(StrParser&)> step;
        // The meaning depends on the step. SeekDigit from 1 to 3 gives the distance 2, while
        // FindString from 1 to 3 gives the position 3. CompareNoCase gives 0 or the sign of the
        // difference and does not move.
        int result;
        // NextLine and SetCurPos stop at the last character, not behind it. The second line of
        // "a=1\r\nb=2\n" starts at 5 and its newline is at 8, so the step is 3 and a further one
        // is 0.
        int position;
    } cases[] = {
        {"a=1\r\nb=2\n", 0, &StrParser::NextLine, 5, 5},
        {"a=1\r\nb=2\n", 5, &StrParser::NextLine, 3, 8},
        {"a=1\r\nb=2\n", 8, &StrParser::NextLine, 0, 8},
        {"abc", 1, &StrParser::NextLine, -1, 1},
        {"a\nb\n", 3, &StrParser::CountLines, 2, 3},
        {" \r\n\tx", 0, &StrParser::SkipSpace, 4, 4},
        {" \r\n\tx", 0, &StrParser::SkipLineSpace, 3, 3},
        {"xyF7", 1, &StrParser::SeekDigit, 2, 3},
        {"xyF7", 1, &StrParser::SeekHexDigit, 1, 2},
        {"0123456789", 0, [](StrParser& p) { return p.SetCurPos(1000); }, 9, 9},
        {"", 0, [](StrParser& p) { return p.SetCurPos(3); }, 0, 0},
        {"ab", 1, [](StrParser& p) { return p.MatchChar('b'); }, 2, 2},
        {"", 0, [](StrParser& p) { return p.MatchChar('\0'); }, -1, 0},
        {std::string("a\0\nb", 4), 0, [](StrParser& p) { return p.SeekChar('b'); }, 3, 3},
        {"a\nb", 0, [](StrParser& p) { return p.SeekCharInLine('b'); }, -1, 0},
        {"a\nb", 0, [](StrParser& p) { return p.SeekCharInLine('\n'); }, 1, 1},
        {"ab\nab", 1, [](StrParser& p) { return p.FindString("ab"); }, 3, 3},
        {"a\nb", 0, [](StrParser& p) { return p.FindStringInLine("b"); }, -1, 0},
        {"x\nCSeq", 1, [](StrParser& p) { return p.FindStringNoCase("cSEQ"); }, 2, 2},
        {"xA\nb", 0, [](StrParser& p) { return p.FindStringNoCaseInLine("a\n"); }, 1, 1},
        {"xRTSP/", 1, [](StrParser& p) { return p.CompareNoCase("rtsp"); }, 0, 1},
        {"RTSQ", 0, [](StrParser& p) { return p.CompareNoCase("rtsp"); }, 1, 0},
        {"RTS", 0, [](StrParser& p) { return p.CompareNoCase("rtsp"); }, -1, 0},
    };
    for (const auto& expected : cases) {
        // The row's index names it, as several rows share a text.
        SCOPED_TRACE(testing::Message() << "case " << &expected - cases);
        StrParser parser(expected.text);
        parser.SetCurPos(expected.start);
        EXPECT_EQ(expected.step(parser), expected.result);
        EXPECT_EQ(parser.GetCurPos(), expected.position);
    }
}

TEST(StrParser, TakesWordsAndFields)
{
    StrParser parser("PLAY abc;;def");
    EXPECT_EQ(parser.ReadWord(), "PLAY");
    EXPECT_EQ(parser.ReadChars(1), " ");
    EXPECT_EQ(parser.ReadToDelim(" ;"), "abc");
    // The first call also took the ';' that ended "abc", so this one meets the second ';' at once
    // and returns an empty field.
    EXPECT_EQ(parser.ReadToDelim(" ;"), "");
    EXPECT_EQ(parser.GetCurChar(), 'd');
    EXPECT_EQ(parser.ReadToDelim(" ;"), "def");
    EXPECT_EQ(parser.ReadChars(5), "");
    // Reading can move behind the last character, where the current character is given as NUL.
    EXPECT_EQ(parser.GetCurChar(), '\0');
    EXPECT_EQ(parser.GetPrevChar(), 'f');
}

TEST(StrParser, ConvertsNumbers)
{
    const struct {
        std::string text;
        int64_t integer;
        double real;
        // Both conversions consume the same stretch: "-12.5-" gives -12 as an integer, yet the
        // cursor passes the fraction to 5. A dot without a digit after it is left, as in "7.x",
        // and exponents are not read. Position 0 marks a text that starts with no number, for
        // which both return -1.
        int position;
    } cases[] = {
        {"42", 42, 42, 2},    {"-12.5-", -12, -12.5, 5}, {"7.x", 7, 7, 1},
        {"1.5.2", 1, 1.5, 3}, {"1e3", 1, 1, 1},          {"100000000000000000000", INT64_MAX, 1e20, 21},
        {"-", -1, -1, 0},     {".5", -1, -1, 0},         {" 1", -1, -1, 0},
        {"", -1, -1, 0},
    };
    for (const auto& expected : cases) {
        SCOPED_TRACE(expected.text);
        StrParser parser(expected.text);
        EXPECT_EQ(parser.ParseInt64(), expected.integer);
        EXPECT_EQ(parser.GetCurPos(), expected.position);
        EXPECT_EQ(parser.GetStatus(), expected.position == 0 ? -1 : 0);
        parser.Reset();
        EXPECT_EQ(parser.ParseDouble(), expected.real);
        EXPECT_EQ(parser.GetCurPos(), expected.position);
    }
    // The value is 2^64 - 2, beyond the signed range and too long for a double to hold exactly.
    EXPECT_EQ(StrParser("18446744073709551614").ParseUInt64(), UINT64_MAX - 1);
    EXPECT_EQ(StrParser("x").ParseUInt(), 0U);

    StrParser hex("DeadBeefx");
    EXPECT_EQ(hex.ParseHex(), 0xDEADBEEF);
    // At the 'x' the result is 0 but the status stays 0. It becomes -1 below, once the cursor has
    // reached the end of the text.
    EXPECT_EQ(hex.ParseHex(), 0U);
    EXPECT_EQ(hex.GetStatus(), 0);
    hex.ReadChars(1);
    hex.ParseHex();
    EXPECT_EQ(hex.GetStatus(), -1);
}

TEST(StrParser, TakesAHost)
{
    const struct {
        std::string text;
        // Without a host the cursor stays put, so `rest` is the whole text. Brackets are stripped,
        // and "010" is read as decimal 10, not as octal 8. "cafe:554" has only hex digits and a
        // colon, yet is a name with a port.
        std::optional<std::string> host;
        std::string rest;
        int family = 0; ///< 0: not asked for, as that would query a name server
    } cases[] = {
        {"010.0.0.1:554", "10.0.0.1", ":554", 4},
        {"239.0.0.1;port=5", "239.0.0.1", ";port=5", 4},
        {"[fe80::1]:554", "fe80::1", ":554", 6},
        {"ff02::1/3", "ff02::1", "/3", 6},
        {":::::", ":::::", "", -1},
        {"localhost\r\n", "localhost", "\r\n", 4},
        {"host/path:1", "host", "/path:1"},
        {"cafe:554", "cafe", ":554"},
        {"10.0.0.1.example.com/a", "10.0.0.1.example.com", "/a"},
        {"10.0.0.1x", "10.0.0.1x", ""},
        {"[fe80::1", std::nullopt, "[fe80::1"},
        {"[]", std::nullopt, "[]"},
        {":554", std::nullopt, ":554"},
        {"", std::nullopt, ""},
    };
    for (const auto& expected : cases) {
        SCOPED_TRACE(expected.text);
        StrParser parser(expected.text);
        int family = 0;
        // A null pointer asks for no family, and `family` then keeps its 0, which equals the row's
        // default.
        EXPECT_EQ(parser.ParseIpAddr(expected.family != 0 ? &family : nullptr), expected.host);
        EXPECT_EQ(parser.GetRest(), expected.rest);
        EXPECT_EQ(family, expected.family);
    }
}

} // namespace
} // namespace Zarvo::NetFramework
