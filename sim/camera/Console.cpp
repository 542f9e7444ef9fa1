/*
 * Finds a command by the first word of a line and runs it on the caller's thread; the other words
 * reach it as argv and through `getOption` and `getArg`.
 */
#include "camera/Console.h"

#include <algorithm>
#include <iterator>
#include <sstream>

namespace Zarvo::Sim {

bool Console::execute(const std::string& line)
{
    std::istringstream words(line);
    std::string name;
    words >> name;

    const std::lock_guard lock(m_mutex);
    const auto command = m_commands.find(name);
    if (command == m_commands.end())
        return false;
    m_words.assign(std::istream_iterator<std::string>(words), {});
    // The extra element stays null and ends the list, as in `main`.
    std::vector<char*> argv(m_words.size() + 1);
    std::ranges::transform(m_words, argv.begin(), [](std::string& word) { return word.data(); });
    // A copy, so that a command may unregister itself while it runs; the recursive mutex lets it.
    const CommandProc proc = command->second;
    proc(static_cast<int>(m_words.size()), argv.data());
    return true;
}

bool Console::registerCmd(const CommandProc& proc, std::string_view name, std::string_view /*help*/)
{
    const std::lock_guard lock(m_mutex);
    return m_commands.emplace(name, proc).second;
}

bool Console::unregisterCmd(std::string_view name)
{
    const std::lock_guard lock(m_mutex);
    return m_commands.erase(std::string(name)) > 0;
}

const char* Console::getOption() const
{
    return !m_words.empty() && m_words.front().starts_with('-') ? m_words.front().c_str() + 1 : nullptr;
}

const char* Console::getArg(int index) const
{
    // Index 0 is the second word after the name: "rtsp -l 4" has option "l" and argument 0 "4".
    return index >= 0 && index + 1 < std::ssize(m_words) ? m_words[index + 1].c_str() : nullptr;
}

} // namespace Zarvo::Sim
