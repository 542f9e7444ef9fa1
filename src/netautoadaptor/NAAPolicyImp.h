/*
 * Holds one stream's queue, its delay grading and its optional bitrate adjuster behind a single
 * mutex. Public methods take that lock or touch only const, atomic or static data; the private
 * ones mostly rely on a lock that is already held. Measurements sit in one struct so that they can
 * be cleared together, apart from the settings.
 */
#pragma once

#include "netautoadaptor/AdjustManager.h"
#include "netautoadaptor/FrameList.h"
#include "netautoadaptor/NAAPolicy.h"
#include "netautoadaptor/PolicyStatistics.h"

#include <atomic>

namespace Zarvo::NetAutoAdaptor {

/// Once in a statistics slot, grades the queue's delay from level 0, up to the threshold, to level 4, near the
/// maximum, and acts on that. See INAAPolicy for threads.
class CNAAPolicyImp final : public INAAPolicy {
public:
    CNAAPolicyImp(const UserInfo& user, std::shared_ptr<IEncodeConfig> encConfig);

    int config(const NAAConfig& config) override;
    int pushFrame(const FramePtr& frame) override;
    int popFrame(FramePtr& frame) override;
    int frontFrame(FramePtr& frame) const override;
    void setPopProc(const PopProc& proc) override;
    int getFrameCount(int level) const override;
    bool mayPop() const override;
    int getFrameLength(int level) const override;
    uint64_t getDelay() const override;
    void reset() override;
    void setDelayProc(const DelayProc& proc) override;
    // Atomic, so even a procedure that runs under the lock may call this and its getter.
    void setUserData(void* data) override { m_userData = data; }
    void* getUserData() const override { return m_userData; }
    void setShieldLevel(int level) override;
    void dump() const override;
    int setAlgorithm(int flags, int state, std::optional<int> param) override;
    void setAlgorithm(int flags) override;
    void getBitrate(int& inBitrate, int& outBitrate) const override;
    UserInfo getUserInfo() const override { return m_user; }
    NAAConfig getConfig() const override;
    int getFps() const override { return m_fps; }
    int setPushProc(const PushProc& proc) override;

private:
    // Also the number of steps into which the range from the threshold to the maximum is divided.
    static constexpr int kWorstDelayLevel = 4;

    /// What reset() forgets.
    struct Measured {
        // Fed by pushFrame, while outMeter is fed by popFrame; both are read together in
        // slotEnded.
        CRateMeter inMeter;
        CRateMeter outMeter;
        int inBitrate = 0;
        int outBitrate = 0; ///< Under congestion this is the bandwidth.
        // The grade at the end of the last slot, which limits how fast the next one may fall.
        int delayLevel = 0;
        int frameCount = 0;
        // Length of the slots that have ended since the rates were last renewed.
        uint64_t elapsedSum = 0;
        // Zero here and in lastAdjust together marks a policy that has not judged a frame yet.
        uint64_t slotStart = 0;
        uint64_t lastAdjust = 0;
        uint64_t dropLogTime = 0;
        int dropEvents = 0;
    };

    // Needs no lock, unlike the helpers below, which read or change guarded members.
    bool isValid(const NAAConfig& config) const;
    int64_t delayBound(int level) const;

    void judge(uint64_t now, bool priorityFrame);
    int64_t measureDelay(uint64_t now, bool priorityFrame);
    bool slotEnded(uint64_t now, int64_t delay, bool priorityFrame);
    int gradeDelay(int64_t delay) const;
    void requestBitrate(int newLevel, uint64_t now, int64_t delay);
    void dropFrames(int64_t delay, int64_t target, uint64_t now);
    void report(const IMediaFrame& leaving);

    const UserInfo m_user;
    const std::shared_ptr<IEncodeConfig> m_encConfig;
    std::atomic<void*> m_userData = nullptr;
    // Written under the lock but read by getFps() without it.
    std::atomic<int> m_fps = 25;

    // Guards all members below it. Mutable because const getters lock it too.
    mutable std::mutex m_mutex;
    // Must stay above m_frames, whose constructor argument is computed from it.
    NAAConfig m_config;
    int m_algorithms = ALG_NONE;
    DelayProc m_delayProc;
    DelayInfo m_delayInfo;
    PopProc m_popProc;
    PushProc m_pushProc;
    CFrameList m_frames;
    std::unique_ptr<CAdjustManager> m_adjuster; ///< While the policy adjusts the bitrate.
    Measured m_measured;
    CPolicyStatistics m_statistics;
};

} // namespace Zarvo::NetAutoAdaptor
