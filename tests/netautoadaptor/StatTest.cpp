#include "infra/component/Console.h"
#include "netautoadaptor/Doubles.h"
#include "netautoadaptor/StreamChannel.h"
#include "streamsvr/LogCapture.h"

namespace Zarvo::NetAutoAdaptor {
namespace {

using Test::LogCapture;
using testing::AllOf;
using testing::HasSubstr;
using testing::Not;

// Console and factory in one: create() hands out this very object and destroy() leaves it alone,
// because the fixture owns it. It can be found by its interface name for as long as it lives.
class TestConsole final : public Manager::IConsole, Manager::IConsole::IFactory {
public:
    TestConsole() { registerInterface(kInterfaceName); }
    ~TestConsole() override { unregisterInterface(kInterfaceName); }

    bool registerCmd(const CommandProc& proc, std::string_view name, std::string_view) override
    {
        // A second command of the same name is refused and the first one stays.
        return commands.emplace(name, proc).second;
    }

    bool unregisterCmd(std::string_view name) override { return commands.erase(std::string(name)) > 0; }

    std::map<std::string, CommandProc> commands;

private:
    Component::ClassID classId() const override { return Component::kLocalClass; }
    IConsole* create() override { return this; }
    void destroy() override {}
    Component::ComponentVersion getVersion() const override { return {"TestConsole", 1, 0, 0, "1", __DATE__}; }
};

class Naastat : public testing::Test {
protected:
    /// What the command prints.
    std::string type(std::vector<std::string> words)
    {
        std::vector<char*> argv;
        // By reference, because argv points into the strings themselves; pointers into copies
        // would be left dangling.
        for (std::string& word : words)
            argv.push_back(word.data());
        // Throws away what was logged before, so that the answer holds this command's output
        // alone. The words are passed without the command's own name, so an empty list gives a
        // count of 0.
        log.take();
        console.commands.at("naastat")(static_cast<int>(argv.size()), argv.data());
        return log.take();
    }

    // The console comes before the workers, which register their command with it at the start and
    // remove it at the end; as members are destroyed in reverse, it is still there for that.
    TestConsole console;
    Workers workers{2, 100};
    LogCapture log;
};

TEST_F(Naastat, AnswersEachOptionAndLeavesWithTheWorkers)
{
    // -c is asked before -start and so finds the statistics closed. The print slot may be 1 to 300
    // seconds: 0 and 301 are refused.
    const std::pair<std::vector<std::string>, const char*> dialogue[] = {
        {{}, "input naastat command parameter error."},
        {{"-x"}, "input parameter error!"},
        {{"-c"}, "naastat is not open"},
        {{"-h"}, "- naastat [--time|-t] [time]     :set dump slot(s).defualt 1 time per 10 senconds    -\n"},
        {{"--version"}, "====LibName: NetAutoAdaptor, Version: 1, "},
        {{"-p"}, "lack of parameter"},
        {{"-p", "yes"}, "input param error!"},
        {{"-p", "1"}, "open detail print success!"},
        {{"--print", "0"}, "close detail print success!"},
        {{"-start"}, "naastat opened!"},
        {{"-t", "0"}, "invalid parameter."},
        {{"-t", "301"}, "invalid parameter."},
        {{"--time", "300"}, "set print slot 300(s) success!"},
        {{"-stop"}, "naastat closed!"},
    };
    for (const auto& [words, answer] : dialogue)
        EXPECT_THAT(type(words), HasSubstr(answer));
    // The fixture's Workers call uninit again when they end, so a second call must do no harm.
    CAssistance::uninit();
    EXPECT_TRUE(console.commands.empty());
}

TEST_F(Naastat, ShowsEachChannelsConfigurationAndItsStatisticsOnceInASlot)
{
    TestClock clock;
    const auto policy = INAAPolicy::create({.channelId = 5, .streamType = 1}, nullptr);
    policy->setAlgorithm(ALG_SVC | ALG_DROPALL);
    const auto channel = CStreamChannel::create(policy);
    channel->config({.sendMode = SendModeFast}, [](const FramePtr&, int, bool, const UserInfo&) { return 0; });
    channel->start(channel);
    // Paused, so that the frames pushed below are left for the test to pop.
    channel->pause();
    type({"-start"});
    EXPECT_THAT(type({"--config"}),
                AllOf(HasSubstr("-ConfigThreadNum            :2 "), HasSubstr("-ThreadSlot                 :40 "),
                      HasSubstr("-ChannelNumber              :1 "), HasSubstr("-SendMode     :SendModeFast \n"),
                      HasSubstr("-StreamType           :Aux\n"), HasSubstr("-Policy(DropFrame)    :YES\n")));

    type({"-t", "1"});
    type({"-d"});
    // The four frames carry the same time, so the delay measured at each pop is the time advanced
    // since then.
    for (const int level : {1, 1, 1, 2})
        policy->pushFrame(testFrame(level, 3000));
    const auto popAfter = [&](uint64_t ms) {
        clock.advance(ms);
        FramePtr frame;
        policy->popFrame(frame);
        return log.take();
    };
    // 10 ms are well within the slot of one second, so nothing is printed yet.
    EXPECT_THAT(popAfter(10), Not(HasSubstr("naastat")));
    // The second pop comes after 10 + 1001 = 1011 ms, past the slot. The delays of 10 and 1011
    // give the report its largest, smallest and mean, 510.50.
    EXPECT_THAT(popAfter(1001), AllOf(HasSubstr("-ChannelId  :5\n"), HasSubstr("-Algorithm  :ALG_DROPALL ALG_SVC \n"),
                                      HasSubstr("-NetDelay(ms)     1011                 10           510.50 \n"),
                                      HasSubstr("  2[N]    1    3000(2)\n"), HasSubstr("-Delay        :400\n")));
    type({"-stop"});
    // Nine slots' worth of time passes, but after -stop a pop no longer prints.
    EXPECT_THAT(popAfter(9000), Not(HasSubstr("naastat")));
}

} // namespace
} // namespace Zarvo::NetAutoAdaptor
