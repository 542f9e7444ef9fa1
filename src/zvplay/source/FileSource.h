#pragma once

#include "zvplay/Frame.h"

#include <memory>
#include <optional>
#include <string>

namespace Zarvo::Play {

/// The frames of a local file, in the order of their times. One thread at a time.
class FileSource {
public:
    struct Summary {
        Milliseconds duration{};
        int64_t begin = 0; ///< Seconds since 1970; 0 where the frames are not dated.
        bool indexed = false;

        int seconds() const;
    };

    virtual ~FileSource() = default;

    const Summary& summary() const { return m_summary; }

    /// Nothing at the end.
    virtual std::optional<Frame> read() = 0;

    /// Every file can go back to time 0; only an indexed one can go anywhere else.
    virtual bool seek(Milliseconds time) = 0;

protected:
    Summary m_summary;
};

/// Whether the path names a regular file that we may read.
bool isReadableFile(const std::string& path);

// Each gives null for a file in which it finds nothing to play.
std::unique_ptr<FileSource> openFile(const std::string& path);
std::unique_ptr<FileSource> openMp4File(const std::string& path);
std::unique_ptr<FileSource> openParsedFile(const std::string& path);

} // namespace Zarvo::Play
