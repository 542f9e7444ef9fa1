#pragma once

#include <atomic>

namespace Zarvo::StreamSvr {

/// A base that keeps count of the living objects of class T, so that a leak shows. Any thread may ask.
template <class T>
class CObjectCount {
public:
    CObjectCount(const CObjectCount&) = delete;
    CObjectCount& operator=(const CObjectCount&) = delete;

    static int liveCount() { return counter(); }

protected:
    CObjectCount() { ++counter(); }
    ~CObjectCount() { --counter(); }

private:
    static std::atomic<int>& counter()
    {
        static std::atomic<int> count;
        return count;
    }
};

} // namespace Zarvo::StreamSvr
