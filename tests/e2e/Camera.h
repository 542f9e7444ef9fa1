#pragma once

#include "support/Files.h"
#include "support/Process.h"

#include <stdexcept>

namespace Zarvo::Test {

/// zv-camera, on a free port.
class CameraProcess {
public:
    explicit CameraProcess(const std::string& arguments)
        : m_process(buildPath("bin/zv-camera") + " --port 0 " + arguments)
    {
        if (!m_process.waitForOutput("/cam/"))
            throw std::runtime_error("zv-camera did not start: " + m_process.err());
        const std::string line = m_process.out();
        m_port = std::stoi(line.substr(line.find(':', line.find("rtsp://") + 5) + 1));
    }

    /// What a cloud takes as its stream. The kit chooses one transport for 127.0.0.1 and another for any other host.
    std::string url(const std::string& host) const { return "rtsp://" + host + ":" + std::to_string(m_port); }

private:
    Process m_process;
    int m_port = 0;
};

} // namespace Zarvo::Test
