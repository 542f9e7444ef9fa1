#pragma once

#include "netautoadaptor/Records.h"

namespace Zarvo::NetAutoAdaptor {

enum class Adjustment { Impossible = -1, Needless = 0, Made = 1 };

/// Works out one aspect of an encoder's next configuration. Bandwidths are kbit/s. One thread at a time.
class CAdjuster {
public:
    virtual ~CAdjuster() = default;

    virtual Adjustment increase(int /*bandwidth*/, EncodeConfig& /*config*/) { return Adjustment::Impossible; }
    virtual Adjustment decrease(int /*bandwidth*/, EncodeConfig& /*config*/) { return Adjustment::Impossible; }
    /// The encoder has taken this.
    virtual int setCurrent(const EncodeConfig& /*config*/) { return -1; }
    /// The nominal configuration and the encoder's bitrate range.
    virtual int update(const EncodeConfig& /*config*/, int /*min*/, int /*max*/) { return -1; }
    /// Where it stands between the lowest setting and the nominal one.
    virtual int percent() const { return 0; }

    void setAlgorithm(int flags, int state) { m_flags = switchedFlags(m_flags, flags, state); }

protected:
    int m_flags = ALG_NONE;
};

/// Cuts the bitrate to just below the measured bandwidth at once, and brings it back in shrinking steps.
class CBitrateAdjuster final : public CAdjuster {
public:
    explicit CBitrateAdjuster(const UserInfo& user) : m_user(user) {}

    Adjustment increase(int bandwidth, EncodeConfig& config) override;
    Adjustment decrease(int bandwidth, EncodeConfig& config) override;
    int setCurrent(const EncodeConfig& config) override;
    int update(const EncodeConfig& config, int min, int max) override;
    int percent() const override;

private:
    Adjustment change(int bandwidth, EncodeConfig& config, int bitrate) const;

    const UserInfo m_user;
    int m_current = 0; ///< 0 until the first change.
    int m_max = 0;
    int m_min = 0;
    int m_lastCut = 0; ///< The bandwidth that caused the last decrease.
};

} // namespace Zarvo::NetAutoAdaptor
