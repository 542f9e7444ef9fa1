#pragma once

#include "support/Wait.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace Zarvo::Test {

/// A listener's calls as texts, such as "result 4 0".
class Events {
public:
    using List = std::vector<std::string>;

    /// Runs inside each listener call, before it is noted. Set it before anything starts.
    std::function<void(const std::string&)> react;

    template <class... Numbers>
    void note(std::string event, Numbers... numbers)
    {
        ((event += " " + std::to_string(numbers)), ...);
        if (react)
            react(event);
        m_list.update([&](List& list) { list.push_back(event); });
    }

    /// Those that begin with `start`.
    List all(std::string_view start = {}) const { return matching(m_list.get(), start); }

    testing::AssertionResult await(std::string_view start, size_t count = 1,
                                   std::chrono::milliseconds limit = kPatience) const
    {
        if (m_list.waitUntil([&](const List& list) { return matching(list, start).size() >= count; }, limit))
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << "no \"" << start << "\" in " << testing::PrintToString(all());
    }

private:
    static List matching(List list, std::string_view start)
    {
        std::erase_if(list, [&](const std::string& event) { return !event.starts_with(start); });
        return list;
    }

    Watched<List> m_list;
};

} // namespace Zarvo::Test
