// The 90 kHz clock of transport and program streams, counted on where its field wraps. One thread at a time.
#pragma once

#include <cstdint>
#include <optional>

namespace Zarvo::StreamParser {

/// Takes the low 32 bits of each time stamp of a stream, of its pictures and sound alike, and gives the time that
/// follows on from the one before it: where the field has wrapped, as it does every 13 hours 15 minutes and at the
/// end of the 33-bit count, the times go on counting up, so that pictures and sound on either side of it stay in
/// order and in step. A step of more than half the field, 6 h 37 min, either way is taken as a wrap of it.
class CSystemClock {
public:
    int64_t timeOf(uint32_t field)
    {
        const int64_t time = m_last ? *m_last + int32_t(field - uint32_t(uint64_t(*m_last))) : int64_t{field};
        m_last = time;
        return time;
    }

private:
    std::optional<int64_t> m_last;
};

} // namespace Zarvo::StreamParser
