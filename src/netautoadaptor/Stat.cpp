/*
 * Serves a console command that controls diagnostic printing. onConsole() finds the option in the
 * kOptions table, checks the conditions its row states and calls the row's function, which changes
 * fields of the shared `switches` or prints. A row marked needsOpened works only between -start
 * and -stop.
 */
#include "netautoadaptor/Stat.h"

#include "infra/Text.h"
#include "infra/component/Component.h"
#include "infra/component/Console.h"
#include "netautoadaptor/Assistance.h"
#include "netautoadaptor/Log.h"

#include <algorithm>

namespace Zarvo::NetAutoAdaptor {

namespace {

constexpr std::string_view kCommand = "naastat";
constexpr int kMaxDumpSlotSeconds = 300;

/// -1 for what is no number.
int numberOf(std::string_view text)
{
    return Infra::leadingNumber(text).value_or(-1);
}

void start(int)
{
    // exchange() tells whether this call made the change, so a repeated -start logs nothing.
    if (!switches.opened.exchange(true))
        NAA_LOG(Info, "naastat opened!\n");
}

void stop(int)
{
    if (!switches.opened.exchange(false))
        return;
    // The detail switch is left as it was; --print sets it whether or not -start was given.
    switches.debug = false;
    switches.dumpSlotMs = Switches::kDefaultDumpSlotMs;
    NAA_LOG(Info, "naastat closed!\n");
}

void showDebug(int)
{
    switches.debug = true;
}

void showConfig(int)
{
    CAssistanceImp::instance().dump();
}

void setDumpSlot(int seconds)
{
    if (seconds < 1 || seconds > kMaxDumpSlotSeconds)
        return NAA_LOG(Error, "invalid parameter. valid time slot between (1 - 300s)!\n");
    // Given in seconds, kept in milliseconds: 10 becomes 10000. The upper limit keeps the product
    // far from overflowing, and the -1 from numberOf() has been turned down above.
    switches.dumpSlotMs = seconds * 1000;
    NAA_LOG(Info, "set print slot %d(s) success!\n", seconds);
}

void setDetail(int on)
{
    if (on != 0 && on != 1)
        return NAA_LOG(Error, "input param error!\n");
    switches.detail = on == 1;
    NAA_LOG(Info, "%s detail print success!\n", on ? "open" : "close");
}

void showVersion(int)
{
    NAA_LOG(Info, "====LibName: NetAutoAdaptor, Version: %s, Complie time:%s====\n", kRevision, kBuildDate);
}

// Declared ahead because kOptions points to it while its body walks kOptions.
void showHelp(int);

struct Option {
    std::string_view name;
    std::string_view shortName;
    void (*run)(int value);
    const char* usage;
    const char* help;
    bool needsOpened = false;
    bool needsValue = false;
};

// Lookup and help text both read this table, so a new option needs only a row here. Functions of
// rows without needsValue get 0 and ignore it.
constexpr Option kOptions[] = {
    {"-start", "-start", start, "[-start]", "open information dump function"},
    {"-stop", "-stop", stop, "[-stop]", "close information dump function"},
    {"--all", "-a", showDebug, "[--all|-a]", "dump all information: state, config and test data", true},
    {"--config", "-c", showConfig, "[--config|-c]", "dump naa config information", true},
    {"--debug", "-d", showDebug, "[--debug|-d]", "dump the test information", true},
    {"--time", "-t", setDumpSlot, "[--time|-t] [time]", "set dump slot(s).defualt 1 time per 10 senconds", true, true},
    {"--print", "-p", setDetail, "[--print|-p] [1|0]", "set detail print.defualt not print(0)", false, true},
    {"--version", "-v", showVersion, "[--version|-v]", "print current naa libary svn information"},
    {"--help", "-h", showHelp, "[--help|-h]", "print this help information"},
};

void showHelp(int)
{
    // Parentheses matter: braces would make a string of two characters instead of 86 dashes.
    const std::string rule(86, '-');
    NAA_LOG(Info, "%s\n", rule.c_str());
    NAA_LOG(Info, "-                     [NetAutoAdaptor] naastat command help                          -\n");
    NAA_LOG(Info, "%s\n", rule.c_str());
    // Each row comes to the width of the rule: 10 + 23 + 1 + 51 + 1 = 86. Longer texts would push
    // the right edge out.
    for (const Option& option : kOptions)
        NAA_LOG(Info, "- naastat %-23s:%-51s-\n", option.usage, option.help);
    NAA_LOG(Info, "%s\n", rule.c_str());
}

// argv[0] is the option itself, not the command's name. A rejected input is only logged; the
// result is 0 either way.
int onConsole(int argc, char** argv)
{
    if (argc < 1 || argc > 2) {
        NAA_LOG(Error, "input naastat command parameter error. input naastat [--help|-h] for help\n");
        return 0;
    }
    const auto isNamed = [&](const Option& each) { return each.name == argv[0] || each.shortName == argv[0]; };
    const Option* option = std::ranges::find_if(kOptions, isNamed);
    // The order counts: the end pointer must not be read as an option, and argv[1] exists only
    // when argc is 2.
    if (option == std::end(kOptions))
        NAA_LOG(Info, "input parameter error! input naastat [--help|-h] for help!\n");
    else if (option->needsOpened && !switches.opened)
        NAA_LOG(Warn, "naastat is not open, input naastat [--help|-h] for help!\n");
    else if (option->needsValue && argc < 2)
        NAA_LOG(Error, "lack of parameter,input naastat [--help|-h] for help! \n");
    else
        option->run(option->needsValue ? numberOf(argv[1]) : 0);
    return 0;
}

} // namespace

int registerStatCommand()
{
    const auto console = Component::getComponentInstance<Manager::IConsole>();
    if (console && console->registerCmd(&onConsole, kCommand, "naastat [--help|-h]"))
        return 0;
    NAA_LOG(Error, "%s", console ? "register naastat command failed!\n" : "registerCmd error!\n");
    return -1;
}

void unregisterStatCommand()
{
    const auto console = Component::getComponentInstance<Manager::IConsole>();
    if (!console || !console->unregisterCmd(kCommand))
        NAA_LOG(Warn, "%s", console ? "unregister naastat command failed!\n" : "unregisterCmd error!\n");
}

} // namespace Zarvo::NetAutoAdaptor
