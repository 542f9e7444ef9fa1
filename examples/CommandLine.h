// The command line as every program of the kit takes it, like other media tools: --help, --version, and the exit
// statuses 0 done, 1 failed, 2 bad usage. Messages begin with the program's name.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

namespace Zarvo::Programs {

inline constexpr int kFailed = 1;
inline constexpr int kBadUsage = 2;

/// A command line for the program `name`, which its usage line and its messages show whatever argv[0] is.
inline void prepare(CLI::App& app, const std::string& name)
{
    app.name(name);
    app.set_version_flag("--version", name + " " ZV_VERSION);
    app.failure_message([name](const CLI::App*, const CLI::Error& error) {
        return name + ": " + error.what() + "\nRun with --help for more information.\n";
    });
}

/// Parses, and runs what the chosen subcommands run. Answers the exit status once help, the version or a usage error
/// has been printed, or -1 to go on.
inline int parse(CLI::App& app, int argc, char** argv)
{
    try {
        app.parse(argc, argv);
        return -1;
    } catch (const CLI::ParseError& error) {
        return app.exit(error) == 0 ? 0 : kBadUsage;
    }
}

} // namespace Zarvo::Programs
