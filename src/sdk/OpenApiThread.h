// The one-shot workers that ask the open API before a play, a talk or a download can start.
#pragma once

#include "infra/Thread.h"
#include "playercomponent/lifetime/Shutdown.h"

#include <functional>
#include <memory>
#include <string>

namespace Zarvo::Sdk {

/// What a worker has found out.
struct Source {
    std::string url;
    std::string deviceId;
    bool encrypted = false; ///< Not asked for cloud playback.
    std::string relayHost;  ///< Only for cloud recordings.
};

/// A call of the application, as its worker sees it. The functions run on the worker's thread.
struct Order {
    std::string token;
    std::string deviceId;
    /// Asked before each step, to spare the service a question whose answer nobody wants any more.
    std::function<bool()> isWanted;
    /// `step` names the worker and its request, for the log.
    std::function<void(const std::string& step, const std::string& code)> fail;
    std::function<void(const Source&)> succeed;
};

/// Runs the steps of one order, up to the first that fails, and then deletes itself.
class OpenApiThread : public Infra::CThread {
public:
    /// Gives what the application's call answers.
    static int start(std::unique_ptr<OpenApiThread> worker);
    ~OpenApiThread() override;

protected:
    struct HostCache;

    OpenApiThread(const char* className, const char* threadName, Order order);

    // The steps. Each is false when the order ends with it.
    bool askEncryption();
    /// `path` gets its ending for a device that encrypts here.
    bool askStreamUrl(const std::string& path);
    bool askRelayHost(HostCache& cache);
    bool askPlaylistUrl(long long recordId);

private:
    virtual bool runSteps() = 0;

    void threadProc() final;
    bool step(const char* request, const std::function<std::string()>& ask);

    const QMCommon::CPendingWork m_pendingWork;
    const char* const m_className;
    const Order m_order;
    Source m_source;
};

/// Finds the RTSP address of one of a device's streams.
class StreamThread : public OpenApiThread {
protected:
    StreamThread(const char* className, const char* threadName, Order order, std::string path);

private:
    bool runSteps() override;

    const std::string m_path;
};

class RtspRealThread : public StreamThread {
public:
    RtspRealThread(Order order, int channel, int streamType);
};

class PlayBackByFileNameThread : public StreamThread {
public:
    PlayBackByFileNameThread(Order order, const std::string& fileName);
};

class PlayBackByUtcTimeThread : public StreamThread {
public:
    PlayBackByUtcTimeThread(Order order, int channel, long beginTime, long endTime);
};

class TalkThread : public StreamThread {
public:
    explicit TalkThread(Order order);
};

class CloudThread : public OpenApiThread {
public:
    CloudThread(Order order, long long recordId);

private:
    bool runSteps() override;

    const long long m_recordId;
};

class DownloadThread : public OpenApiThread {
public:
    DownloadThread(Order order, long long recordId);

private:
    bool runSteps() override;

    const long long m_recordId;
};

} // namespace Zarvo::Sdk
