/*
 * Masks credentials in three passes, each fed the output of the one before. All passes share one
 * loop that finds a key in any case, copies what precedes it unchanged and replaces the span up to
 * the next delimiter.
 */
#include "streamapp/rtsp/RtspLogText.h"

#include "infra/Text.h"
#include "streamapp/rtsp/RtspEndpoint.h"
#include "streamapp/rtsp/RtspText.h"

namespace Zarvo::StreamApp {

namespace {

/// Rewrites each span that starts with `key` and reaches to the next of `delimiters`.
template <typename Rewrite>
std::string rewriteSpans(std::string_view text, std::string_view key, std::string_view delimiters, Rewrite rewrite)
{
    std::string result;
    while (const auto rest = fromNoCase(text, key)) {
        const std::string_view span = upTo(*rest, delimiters);
        result += text.substr(0, text.size() - rest->size());
        result += rewrite(span);
        // Going on behind the span is what ends the loop: the masked text keeps its key, so
        // searching it again would find the same key forever.
        text = rest->substr(span.size());
    }
    return result += text;
}

std::string maskValues(std::string_view text, std::string_view key, std::string_view delimiters, const char* mask)
{
    return rewriteSpans(text, key, delimiters,
                        [&](std::string_view span) { return std::string(span.substr(0, key.size())) + mask; });
}

} // namespace

std::string maskSecrets(std::string_view text)
{
    std::string masked = maskValues(text, "Authorization:", kLineEnd, " ***");
    masked = rewriteSpans(masked, kRtspScheme, kLineEnd, Infra::maskCredentials);
    // "authbasic=abc&x=1" becomes "authbasic=***&x=1".
    return maskValues(masked, "authbasic=", "& \r\n", "***");
}

} // namespace Zarvo::StreamApp
