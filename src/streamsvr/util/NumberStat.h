#pragma once

namespace Zarvo::Utils {

/// Running statistics of one quantity. One thread at a time.
class CNumberStat {
public:
    void add(float value);

    int count() const { return m_count; }
    float minimum() const { return m_minimum; }
    /// Never below 0.
    float maximum() const { return m_maximum; }
    /// Both are 0 before the first value.
    float average() const;
    float deviation() const;

private:
    float m_maximum = 0;
    float m_minimum = 4294967296.0F;
    float m_sum = 0;
    double m_sumOfSquares = 0;
    int m_count = 0;
};

} // namespace Zarvo::Utils
