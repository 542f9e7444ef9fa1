#pragma once

#include "infra/Function.h"
#include "infra/component/Unknown.h"

#include <string_view>

namespace Zarvo::Manager {

/// A device's debug console. The kit has none of its own: it adds its commands to the one that the application has
/// registered, if any. Any thread may add and remove commands; they run on the console's thread.
class IConsole : public Component::IUnknown {
public:
    static constexpr std::string_view kInterfaceName = "Console";

    class IFactory : public Component::IFactoryUnknown {
    public:
        virtual IConsole* create() = 0;
    };

    /// The words of the running command, taken apart.
    class IArguments {
    public:
        virtual ~IArguments() = default;

        /// The option without its dash: "l" for "rtsp -l 4". Null when there is none.
        virtual const char* getOption() const = 0;
        /// The words after the option, from 0. Null beyond the last.
        virtual const char* getArg(int index) const = 0;
    };

    /// Gets the number of words typed after the command's name, and those words.
    using CommandProc = Infra::TFunction2<int, int, char**>;

    virtual bool registerCmd(const CommandProc& proc, std::string_view name, std::string_view help) = 0;
    virtual bool unregisterCmd(std::string_view name) = 0;
    /// For a command procedure, and good until it returns. Null when the console cannot tell.
    virtual const IArguments* getArguments() { return nullptr; }
};

} // namespace Zarvo::Manager
