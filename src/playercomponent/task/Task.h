#pragma once

#include "playercomponent/lifetime/Shutdown.h"

#include <string>

namespace Zarvo::QMCommon {

/// Work for the task pool. Tasks with the same camera key run one after another, in the order they were added.
class Task {
public:
    explicit Task(std::string cameraKey) : m_cameraKey(std::move(cameraKey)) {}
    virtual ~Task() = default;

    virtual void execute() = 0;
    /// Whether this task makes one that is still queued under its key pointless.
    virtual bool replaces(const Task& /*queued*/) const { return false; }

    const std::string& cameraKey() const { return m_cameraKey; }

private:
    const CPendingWork m_pending;
    const std::string m_cameraKey;
};

} // namespace Zarvo::QMCommon
