/*
 * Installs the built kit into a temporary prefix and uses it from there as somebody else's project
 * would. One test reads the library's dynamic symbols, one builds a consumer through CMake and
 * through pkg-config and runs both results against a local cloud and camera, and one follows the
 * README's own commands. The first two work on the prefix that the fixture fills, anew for each
 * test, while the README test runs its commands in a folder that imitates the checkout.
 */
#include "Kit.h"
#include "support/CameraProcess.h"
#include "support/Sound.h"

#include <filesystem>
#include <sstream>

namespace Zarvo::Test {
namespace {

class KitInstall : public testing::Test {
protected:
    // The members are initialised before this body runs, so the prefix exists by the time that
    // cmake writes into it. `libraries` is only a path until then.
    KitInstall() { outputOf("cmake --install " + buildPath("") + " --prefix " + prefix.path()); }

    const TempDir prefix;
    const std::string libraries = prefix.file(ZV_INSTALL_LIBDIR);
};

TEST_F(KitInstall, ExportsTheFacadeAndTheRecordsAndNothingElse)
{
    // -D reads the dynamic symbols, which are what an application can link to, -C demangles them
    // so that the pattern can name classes, and -j leaves just the name on each line.
    std::istringstream symbols(outputOf("nm -DC --defined-only -j " + libraries + "/libzavirezer.so"));
    int records = 0;
    for (std::string symbol; std::getline(symbols, symbol);) {
        EXPECT_THAT(symbol, testing::MatchesRegex("(ZAVireZER_(Api|AudioTalk|Download|VideoPlay)|ZAVireZer_Utils)::.*|"
                                                  "const_string_new|zezovorad_api_init_.*"));
        // The bool adds 1 for a record's symbol and 0 for any other, so the pattern above limits
        // what is exported and this count notices a record that has gone missing.
        records += symbol.starts_with("zezovorad");
    }
    EXPECT_EQ(records, 8);
}

TEST_F(KitInstall, ServesApplicationsBuiltWithCMakeAndWithPkgConfig)
{
    Screen screen;
    const ScreenWindow window(screen);
    const SoundCard card;
    const ClipOptions clip = clipOf(4);
    const ClipCamera camera(clip);
    const Service service(cloudOf(clip, camera.url()));

    const TempDir work;
    // The install prefix is the one hint that CMake gets, so the package files in it must lead to
    // the headers and the library.
    outputOf("CXX=" ZV_CXX " CXXFLAGS=" ZV_CXX_FLAGS " cmake -G Ninja -S " ZV_CONSUMER " -B " + work.path() +
             " -DCMAKE_PREFIX_PATH=" + prefix.path());
    outputOf("cmake --build " + work.path());
    outputOf(ZV_CXX " " ZV_CXX_FLAGS " " ZV_CONSUMER "/LeavingApp.cpp -o " + work.file("by-pkg-config") +
             " $(PKG_CONFIG_PATH=" + libraries + "/pkgconfig pkg-config --cflags --libs zavirezer)");

    // Each is started as a user would, with nothing in the environment that points at the library.
    for (const char* application : {"leaving-app", "by-pkg-config"}) {
        const TempDir folder;
        outputOf("-u LD_LIBRARY_PATH " + service.environment() + work.file(application) + " " +
                 std::to_string(window.id()) + " " + folder.path());
        EXPECT_TRUE(isExcerptOf(folder.file("live.mp4"), clip.video)) << application;
    }
    outputOf(service.environment() + prefix.file("bin/zv-play") + " download 1 " + work.file("whole.mp4"));
    EXPECT_EQ(pictureMd5s(work.file("whole.mp4")), pictureMd5s(videoFixture(clip.video)));
}

/// The shell commands of the README's block that follows `introduction`.
std::vector<std::string> readmeCommands(std::string_view introduction)
{
    const std::string readme(asText(readFile(ZV_README)));
    const size_t start = readme.find("```sh\n", readme.find(introduction));
    // The opening fence with its line break is 6 characters long. With a fence at 100 and the
    // closing one at 150, the block starts at 106 and has 150 - 100 - 6 = 44 characters.
    std::istringstream block(readme.substr(start + 6, readme.find("```", start + 6) - start - 6));
    std::vector<std::string> commands;
    for (std::string line; std::getline(block, line);)
        commands.push_back(line);
    return commands;
}

TEST_F(KitInstall, BuildsAndRunsTheApplicationThatTheReadmeShows)
{
    const std::string source(asText(readFile(ZV_HELLO "/hello.cpp")));
    // The closing fence follows the source directly, so the match also needs hello.cpp to end in a
    // line break.
    EXPECT_NE(asText(readFile(ZV_README)).find("```cpp\n" + source + "```\n"), std::string::npos)
        << "README.md shows examples/hello/hello.cpp as it stands";

    // In a folder laid out as the checkout is, after the first command, and with a `make` that fails.
    const std::vector<std::string> commands = readmeCommands("Install the kit, and build the application");
    // Fatal, because the indexes up to 3 are used below.
    ASSERT_EQ(commands.size(), 4u);
    EXPECT_EQ(commands[0], "./run build release");
    const TempDir work;
    std::filesystem::create_directory(work.file("build"));
    std::filesystem::create_directory_symlink(ZV_HELLO "/..", work.file("examples"));
    // Stands in for the first command, which is compared but not run: the finished build appears
    // where that command would have put it.
    std::filesystem::create_directory_symlink(buildPath(""), work.file("build/release"));
    std::filesystem::create_directory(work.file("no-make"));
    // 127 is what a shell returns for a command that it cannot find, so a step that falls back on
    // make fails as on a machine without it.
    writeFile(work.file("no-make/make"), asBytes("#!/bin/sh\nexit 127\n"));
    std::filesystem::permissions(work.file("no-make/make"), std::filesystem::perms::owner_all);
    // Each command gets a shell of its own, which starts in `work`. The single quotes leave $PATH
    // to that inner shell, so a README command that held a single quote itself would break the
    // line.
    for (const std::string& command : {commands[1], commands[2]})
        outputOf("sh -c 'cd " + work.path() + " && PATH=" + work.file("no-make") +
                 ":$PATH CXX=" ZV_CXX " CXXFLAGS=" ZV_CXX_FLAGS " " + command + "'");
    // The fourth command is the program and its argument. Its text up to the first space is the
    // program's path within the folder, and the argument is replaced by the files below.
    const std::string hello = work.file(commands[3].substr(0, commands[3].find(' '))) + " ";

    const Screen screen;
    const ProcessResult played = run(hello + fixture("-r 25 -i " + videoFixture() + " -c copy", "mp4"));
    EXPECT_EQ(played.exitCode, 0) << played.err;
    EXPECT_EQ(played.out, "") << "the kit writes into the application's standard output";
    const size_t began = played.err.find("The first picture is shown.\n");
    EXPECT_NE(began, std::string::npos) << played.err;
    // The search starts where the first message was found, so the two must come in this order.
    EXPECT_NE(played.err.find("The file has ended.\n", began), std::string::npos) << played.err;

    const std::string file = work.write("noise.zav", noise(20000));
    // The command with the noise file stands here twice because one run must print both messages,
    // and each row looks for one.
    const std::tuple<std::string, int, const char*> mistakes[] = {
        {hello + work.file("missing.mp4"), 1, "missing.mp4: No such file or directory\n"},
        {hello + file, 1, "The file holds nothing that can be played.\n"},
        {hello + file, 1, "The file cannot be played.\n"},
        {hello, 2, "usage: zv-hello FILE\n"},
        {"-u DISPLAY " + hello + file, 1, "zv-hello: cannot open the display; is DISPLAY set?\n"},
    };
    for (const auto& [command, exitCode, message] : mistakes) {
        const ProcessResult result = run(command);
        EXPECT_EQ(result.exitCode, exitCode) << command;
        EXPECT_THAT(result.err, testing::HasSubstr(message)) << command;
    }
}

} // namespace
} // namespace Zarvo::Test
