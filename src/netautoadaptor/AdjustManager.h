#pragma once

#include "netautoadaptor/BitrateAdjuster.h"
#include "netautoadaptor/EncodeConfig.h"
#include "netautoadaptor/FactoryRegistry.h"

#include <vector>

namespace Zarvo::NetAutoAdaptor {

class CAdjustGroup;

enum class AdjustOp { Cancel = 0, Increase = 1, Decrease = 2, Resume = 4 };

struct AdjustRequest {
    AdjustOp op;
    int bandwidth = 0; ///< kbit/s.
};

/// Turns a policy's word that the network got worse or better into new settings of its encoder. After init(), the
/// policy's threads and the group's may call it side by side.
class CAdjustManager {
public:
    static constexpr std::string_view kClassName = "CAdjustManager";
    using CFactory = TFactory<CAdjustManager>;

    /// Waits for a request of its own that is being carried out.
    ~CAdjustManager();

    /// Once. Joins the group of the user's uid.
    int init(const UserInfo& user, int policy, std::shared_ptr<IEncodeConfig> encConfig);

    /// Leaves a request for the group's thread. -1 when it is refused.
    int notifyAdjust(int bandwidth, AdjustOp op);
    /// Gives the encoder its nominal configuration again, at once.
    int resume();
    /// Carries a request out. 0 when the encoder was changed.
    int adjust(const AdjustRequest& request);

    /// The nominal one.
    int getBitrate() const;
    int getPercent() const;
    int setResumeDelay(uint64_t ms);
    int setAlgorithm(int flags, int state);

private:
    int updateConfig();
    bool step(const AdjustRequest& request, EncodeConfig& config);
    EncodeConfig nominal() const;

    UserInfo m_user;
    std::shared_ptr<IEncodeConfig> m_encConfig;
    std::shared_ptr<CAdjustGroup> m_group;

    /// Never held in a call to the encoder or the group.
    mutable std::mutex m_mutex;
    EncodeConfig m_config;
    std::vector<std::unique_ptr<CAdjuster>> m_adjusters;
};

} // namespace Zarvo::NetAutoAdaptor
