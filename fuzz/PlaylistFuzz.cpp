// HLS playlists, separated by zero bytes, read one after another as a live client and as a seeking one would.

#include "hls/Address.h"
#include "hls/Log.h"

#include <cstdlib>

using namespace Zarvo::HLS;

namespace {

void checkSeek(CHttpStream& store, float time)
{
    const std::optional<SeekPlan> plan = store.SeekSlice(time);
    if (!plan)
        return;
    // The plan carries a separate key frame exactly when its start is a P-frame; either one
    // without the other aborts.
    if ((plan->start.position.type == KeyType::PFrame) != plan->keyFrame.has_value())
        std::abort();
    // Without a separate key frame the start stands in for it. A range with no last byte passes
    // the check below, since first is then compared with itself; 100 to 99 would abort.
    const ByteRange range = keyFrameRange(plan->keyFrame.value_or(plan->start));
    if (range.first < 0 || range.last.value_or(range.first) < range.first)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setLogHook([](int, const char*) {});
    CHttpStream store;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    while (!input.empty()) {
        const std::string_view text = input.substr(0, input.find('\0'));
        // The extra one removes the zero byte too, so an empty text still shortens the input. The
        // last text may have no zero after it: with 5 bytes left, min(6, 5) takes 5.
        input.remove_prefix(std::min(text.size() + 1, input.size()));
        if (!store.AddIndex(text, 0))
            continue;

        store.updateSeq();
        while (store.nextLiveSlice()) {
        }
        for (const float share : {0.F, 0.3F, 0.6F, 0.9F})
            checkSeek(store, store.totalDuration() * share);
    }
    return 0;
}
