#include "infra/File.h"

#include "support/Files.h"

#include <gtest/gtest.h>

namespace Zarvo::Infra {
namespace {

struct File : testing::Test {
    Zarvo::Test::TempDir dir;
    CLfsFile file;
};

TEST_F(File, OpensAsItsFlagsSay)
{
    const struct {
        uint32_t flags;
        bool creates;
        int64_t length;
        const char* afterWrite;
    } cases[] = {{0, false, 3, "old"}, {1, true, 0, "N"},      {0x1001, true, 0, "N"},   {0x2081, true, 3, "oldN"},
                 {2, false, 3, "Nld"}, {0x1002, true, 0, "N"}, {0x3002, true, 3, "oldN"}};
    for (const auto& [flags, creates, length, afterWrite] : cases) {
        SCOPED_TRACE(flags);
        EXPECT_EQ(file.open(dir.file(std::to_string(flags)), flags), creates);
        const std::string path = dir.write("existing", asBytes("old"));
        ASSERT_TRUE(file.open(path, flags));
        EXPECT_EQ(file.getLength(), length);
        file.write(asBytes("N"));
        file.close();
        EXPECT_EQ(asText(Zarvo::Test::readFile(path)), afterWrite);
    }
}

TEST_F(File, TracksPositionAndLengthBeyondFourGigabytes)
{
    constexpr int64_t kFar = 5'000'000'000;
    ASSERT_TRUE(file.open(dir.file("sparse"), CFile::kReadWrite | CFile::kCreate));
    EXPECT_EQ(file.seek(kFar), kFar);
    EXPECT_GE(file.puts("one\n"), 0);
    EXPECT_EQ(file.write(asBytes("two")), 3);
    EXPECT_EQ(file.getLength(), kFar + 7);

    EXPECT_EQ(file.seek(-7, CFile::Origin::End), kFar);
    std::array<char, 16> line{};
    EXPECT_STREQ(file.gets(line), "one\n");
    EXPECT_EQ(file.seek(1, CFile::Origin::Current), kFar + 5);
    EXPECT_EQ(file.seek(-1), 0);
    Bytes rest(8);
    EXPECT_EQ(file.read(rest), 2);
    EXPECT_TRUE(startsWith(rest, "wo"));
    EXPECT_EQ(file.getPosition(), kFar + 7);
}

TEST_F(File, LoadsAWholeFileOrNothing)
{
    const Bytes content = Zarvo::Test::noise(40'000);
    EXPECT_EQ(copyOf(file.load(dir.write("full", content))), content);
    file.unload();
    EXPECT_TRUE(file.load(dir.write("empty", {})).empty());
    EXPECT_TRUE(file.load(dir.file("missing")).empty());
    EXPECT_EQ(file.write(content), -1);
    EXPECT_EQ(file.seek(1), 0);
}

TEST_F(File, ReportsAFullDisk)
{
    ASSERT_TRUE(file.open("/dev/full", CFile::kWrite));
    file.write(asBytes("buffered"));
    EXPECT_FALSE(file.flush());
    EXPECT_LT(file.write(Bytes(100'000)), 100'000);
    file.write(asBytes("buffered"));
    EXPECT_FALSE(file.close());
}

TEST_F(File, FindsEntriesByPattern)
{
    dir.write("a.log", asBytes("1"));
    dir.write("b.txt", asBytes("22"));
    dir.write("c.log", asBytes("333"));
    IFileSystem& fileSystem = FileDefaultOpt::instance();
    FileStatus entry;
    EXPECT_EQ(fileSystem.findfirst(dir.file("*.mp4").c_str(), entry), nullptr);

    IFileSystem::Search* search = fileSystem.findfirst(dir.file("*.log").c_str(), entry);
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(entry.name, "a.log");
    EXPECT_EQ(fileSystem.findnext(search, entry), 0);
    EXPECT_EQ(entry.size, 3);
    EXPECT_EQ(fileSystem.findnext(search, entry), -1);
    fileSystem.findclose(search);
}

} // namespace
} // namespace Zarvo::Infra
