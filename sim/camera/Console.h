#pragma once

#include "camera/LocalComponent.h"
#include "infra/component/Console.h"

#include <map>
#include <mutex>
#include <vector>

namespace Zarvo::Sim {

/// The component "Console". Any thread may call it; commands run one at a time.
class Console : public TLocalComponent<Manager::IConsole>, private Manager::IConsole::IArguments {
public:
    /// Runs a line such as "rtsp -l 4". False when its first word is no command.
    bool execute(const std::string& line);

    bool registerCmd(const CommandProc& proc, std::string_view name, std::string_view help) override;
    bool unregisterCmd(std::string_view name) override;
    const IConsole::IArguments* getArguments() override { return this; }

private:
    const char* getOption() const override;
    const char* getArg(int index) const override;

    std::recursive_mutex m_mutex;
    std::map<std::string, CommandProc> m_commands;
    std::vector<std::string> m_words; ///< Those after the running command's name.

    TSingleFactory<Manager::IConsole> m_factory{*this};
};

} // namespace Zarvo::Sim
