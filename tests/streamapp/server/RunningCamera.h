// The program zv-camera, and what its viewers should get.
#pragma once

#include "support/CameraProcess.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace Zarvo::Test {

inline constexpr size_t kPictures = 30;

class RunningCamera : private CameraProcess {
public:
    using CameraProcess::CameraProcess;

    std::string url(const std::string& login = "", const std::string& host = "127.0.0.1") const
    {
        return liveUrl(login + host);
    }

    std::string out() { return process().out(); }
    std::string err() { return process().err(); }

    int stop()
    {
        process().signal();
        return process().wait().exitCode;
    }

    const int port = CameraProcess::port();
};

/// They must be the source's in order, from wherever the viewer joined the loop.
inline void expectPicturesOf(const std::vector<std::string>& all, const std::vector<std::string>& seen,
                             size_t count = kPictures)
{
    ASSERT_GE(seen.size(), count);
    const size_t start = std::ranges::find(all, seen[0]) - all.begin();
    for (size_t index = 0; index < count; ++index)
        ASSERT_EQ(seen[index], all[(start + index) % all.size()]) << "picture " << index;
}

/// The first files of a multifilesink, once they are whole.
inline std::vector<Bytes> numberedFiles(const std::string& prefix, size_t count)
{
    std::vector<Bytes> files;
    if (eventually([&] { return access((prefix + std::to_string(count)).c_str(), F_OK) == 0; })) {
        while (files.size() < count)
            files.push_back(readFile(prefix + std::to_string(files.size())));
    }
    return files;
}

} // namespace Zarvo::Test
