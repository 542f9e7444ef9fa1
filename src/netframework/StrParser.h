#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Zarvo::NetFramework {

/// A cursor over its own copy of a text, for scanning SDP and RTSP. An operation that fails leaves the cursor where
/// it was. The views that it returns last until the text is replaced. The locale has no say. One thread at a time.
class StrParser {
public:
    StrParser() = default;
    explicit StrParser(std::string_view text) : m_text(text) {}

    /// Replaces the text, which may contain NUL bytes, and resets the cursor and the status.
    void SetText(std::string_view text);
    const std::string& GetText() const { return m_text; }
    /// The text from the cursor on.
    std::string_view GetRest() const { return std::string_view(m_text).substr(m_position); }
    /// 0, or -1 when the last conversion failed.
    int GetStatus() const { return m_status; }
    int GetCurPos() const { return static_cast<int>(m_position); }
    /// Moves to `position`, at most to the last character, and returns the new position.
    int SetCurPos(int position);
    void Reset();
    /// The number of line feeds in the whole text.
    int CountLines() const;

    /// The character at the cursor; 0 at the end.
    char GetCurChar() const { return m_text[m_position]; }
    /// The character before the cursor; 0 at the start.
    char GetPrevChar() const { return m_position == 0 ? '\0' : m_text[m_position - 1]; }
    /// 0 when `text` stands at the cursor, in any case; -1 when fewer characters remain; else the order of the two.
    int CompareNoCase(std::string_view text) const;

    /// Steps past `c` if it stands at the cursor and returns the new position; else -1.
    int MatchChar(char c);

    // These return the distance moved, or -1 when there is nothing to stop on.
    int SkipSpace();
    /// Skips white space, but no further than past the line feed that ends this line.
    int SkipLineSpace();
    int SeekChar(char c);
    int SeekCharInLine(char c);
    int SeekDigit();
    int SeekHexDigit();
    /// Moves past the next line feed, or onto it when it is the last character of the text.
    int NextLine();

    // These move to the start of the first match and return that position, or -1.
    int FindString(std::string_view text);
    int FindStringNoCase(std::string_view text);
    int FindStringInLine(std::string_view text);
    int FindStringNoCaseInLine(std::string_view text);

    /// Takes the run of printable characters other than the space.
    std::string_view ReadWord();
    /// Takes `count` characters, or as many as remain.
    std::string_view ReadChars(size_t count);
    /// Takes the text before the first of `delimiters`, or all that remains, and steps past the delimiter.
    std::string_view ReadToDelim(std::string_view delimiters);
    /// Takes a host: a dotted quad (leading zeros dropped), an IPv6 address with or without brackets, or a name up to
    /// ':' or '/'. Asking for `family` (4, 6, or -1 for neither) looks a name up, which may block.
    std::optional<std::string> ParseIpAddr(int* family = nullptr);

    /// Takes hexadecimal digits; 0 when there are none. Fails only at the end of the text.
    uint32_t ParseHex();

    // These take a decimal number (an optional '-', digits, an optional fraction) and set the status. On failure the
    // unsigned forms give 0 and the others -1. The integer forms step over a fraction and drop it.
    int64_t ParseInt64();
    uint64_t ParseUInt64();
    double ParseDouble();
    int32_t ParseInt() { return static_cast<int32_t>(ParseInt64()); }
    uint32_t ParseUInt() { return static_cast<uint32_t>(ParseUInt64()); }
    float ParseFloat() { return static_cast<float>(ParseDouble()); }

    /// The first occurrence of `needle` in `hay`; null when there is none or the needle is empty.
    static const char* SearchBytes(std::string_view hay, std::string_view needle);
    static const char* SearchBytesNoCase(std::string_view hay, std::string_view needle);

private:
    std::string_view restOfLine() const;
    int advance(size_t distance);
    int moveTo(const char* match);
    template <typename Number>
    std::optional<Number> takeNumber();

    std::string m_text;
    size_t m_position = 0;
    int m_status = 0;
};

} // namespace Zarvo::NetFramework
