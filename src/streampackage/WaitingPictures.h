#pragma once

#include "mediabase/ByteWriter.h"

#include <optional>

namespace Zarvo::StreamPackage {

/// Players that take the first time in a file for its start cut the sound that begins before it. Where the sound
/// begins before the first picture is shown, as it does where a decoder holds pictures back, the first pictures wait
/// for the first sound: for two seconds of pictures at most. One thread at a time.
class CWaitingPictures {
public:
    /// From now on pictures wait.
    void hold()
    {
        m_waiting.emplace();
        m_pictures = 0;
    }

    bool holding() const { return m_waiting.has_value(); }

    /// Bytes that wait.
    size_t size() const { return m_waiting ? m_waiting->size() : 0; }

    /// Has `write` write one picture to `out`, or to the pictures that wait.
    template <class Write>
    void picture(MediaBase::ByteWriter& out, const Write& write)
    {
        constexpr int kMostPictures = 50;
        if (m_waiting && ++m_pictures > kMostPictures)
            release(out);
        if (!m_waiting)
            return write(out);
        MediaBase::ByteWriter waiting(*m_waiting);
        write(waiting);
    }

    /// Writes what waited, after which pictures no longer wait.
    void release(MediaBase::ByteWriter& out)
    {
        if (m_waiting)
            out.bytes(*m_waiting);
        m_waiting.reset();
    }

private:
    std::optional<Bytes> m_waiting;
    int m_pictures = 0;
};

} // namespace Zarvo::StreamPackage
