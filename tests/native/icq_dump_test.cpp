// The dump tool over real files: one JSON line per record, the import's
// checks and failure texts, and bytes escaped exactly as the sandbox's JSON.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "icq_fixture.h"
#include "ledgerlift/icq_dump.h"
#include "sandbox/json.h"

using namespace ledgerlift;
using icq_fixture::historyOf;
using icq_fixture::Record;

namespace {

namespace fs = std::filesystem;

class IcqDump : public ::testing::Test {
protected:
    void SetUp() override {
        std::string t = (fs::temp_directory_path() / "icqdump-XXXXXX").string();
        ASSERT_NE(mkdtemp(t.data()), nullptr);
        dir_ = t;
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    int run(std::vector<std::string> args) {
        std::ostringstream out, err;
        const int status = runIcqDump(args, out, err);
        out_ = out.str();
        err_ = err.str();
        return status;
    }

    fs::path dir_;
    std::string out_, err_;
};

TEST(IcqDumpJson, QuotesEveryByteAsTheSandboxDoes) {
    std::string all;
    for (int c = 0; c < 256; ++c) all.push_back(static_cast<char>(c));
    EXPECT_EQ(jsonQuote(all), sandbox::JsonWriter::quote(all));
}

TEST_F(IcqDump, PrintsEveryRecordInIndexOrder) {
    const auto h = historyOf({
        {1, 42, "Hi \"there\"\n", 1, 986112000},
        {4, 10001, "d\xFE" "http://x", 0, 5},
        {12, 0, "", 7, 0},
    });
    ASSERT_TRUE(h.write(path("user.dat"), path("user.idx")));
    ASSERT_EQ(run({path("user.dat")}), 0) << err_;
    EXPECT_EQ(out_,
              "{\"entry\":1,\"offset\":2,\"kind\":1,\"number\":42,\"direction\":1,\"time\":986112000,"
              "\"text\":\"Hi \\\"there\\\"\\n\",\"imported\":true}\n"
              "{\"entry\":2,\"offset\":40,\"kind\":4,\"number\":10001,\"direction\":0,\"time\":5,"
              "\"text\":\"d\\u00fehttp://x\",\"imported\":false}\n"
              "{\"entry\":3,\"offset\":79,\"kind\":12,\"number\":0,\"direction\":7,\"time\":0,"
              "\"text\":\"\",\"imported\":true}\n");
    EXPECT_EQ(err_, "");

    // The index may be named explicitly.
    fs::rename(path("user.idx"), path("other.idx"));
    EXPECT_EQ(run({path("user.dat"), path("other.idx")}), 0) << err_;
    EXPECT_EQ(std::count(out_.begin(), out_.end(), '\n'), 3);
}

TEST_F(IcqDump, FailsWithTheImportsTexts) {
    auto good = historyOf({{1, 42, "kept", 0, 1}}, false);
    good.entry(5000);  // past the end of the data file

    icq_fixture::History wrongFormat(0x7B);
    wrongFormat.add({1, 1, "x", 0, 0});

    ASSERT_TRUE(good.write(path("damaged.dat"), path("damaged.idx")));
    ASSERT_TRUE(wrongFormat.write(path("wrong.dat"), path("wrong.idx")));
    ASSERT_TRUE(icq_fixture::writeFile(path("alone.dat"), good.data()));

    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
        int lines;  // records printed before the failure
    } cases[] = {
        {{path("missing.dat")}, 1, "icqdump: Import failed! Cannot open the data file\n" + path("missing.dat") + "\n", 0},
        {{path("alone.dat")}, 1, "icqdump: Import failed! Cannot open the index file\n" + path("alone.idx") + "\n", 0},
        {{path("wrong.dat")}, 1, "icqdump: Import failed! Invalid data file\n", 0},
        {{path("damaged.dat")}, 1,
         "icqdump: Import failed! The data file is damaged\n"
         "Index entry 2 points to byte 5000, past the end of the data file (" +
             std::to_string(good.data().size()) + " bytes)\n",
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        EXPECT_EQ(run(c.args), c.status);
        EXPECT_EQ(err_, c.err);
        EXPECT_EQ(std::count(out_.begin(), out_.end(), '\n'), c.lines);
    }
}

TEST_F(IcqDump, WhatIsNotARegularFileIsRefusedWithoutOpeningIt) {
    const auto h = historyOf({{1, 42, "never printed", 0, 1}});
    ASSERT_TRUE(h.write(path("user.dat"), path("user.idx")));
    // Named after the data files, so that each is also the other's default.
    fs::create_directory(path("folder.dat"));
    fs::create_directory(path("folder.idx"));
    ASSERT_EQ(mkfifo(path("fifo.dat").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(path("fifo.idx").c_str(), 0600), 0);
    // A FIFO without a writer would block an open for ever: none is opened.
    struct Case {
        std::vector<std::string> args;
        std::string refused;
    } cases[] = {
        {{path("folder.dat")}, path("folder.dat")},
        {{path("fifo.dat")}, path("fifo.dat")},
        {{path("user.dat"), path("folder.idx")}, path("folder.idx")},
        {{path("user.dat"), path("fifo.idx")}, path("fifo.idx")},
        {{"/dev/null"}, "/dev/null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        EXPECT_EQ(run(c.args), 1);
        EXPECT_EQ(err_, "icqdump: not a regular file: " + c.refused + "\n");
        EXPECT_EQ(out_, "");
    }
    // A missing data file is still reported as one that cannot be opened,
    // before its index is looked at.
    EXPECT_EQ(run({path("missing.dat"), path("folder.idx")}), 1);
    EXPECT_EQ(err_.rfind("icqdump: Import failed! Cannot open the data file\n", 0), 0u) << err_;
}

// Takes `room` bytes, then fails every write as a full disk does.
class FullBuffer : public std::streambuf {
public:
    explicit FullBuffer(std::size_t room) : room_(room) {}
    std::string taken;

protected:
    int overflow(int c) override {
        if (c == traits_type::eof()) return traits_type::not_eof(c);
        if (taken.size() >= room_) {
            errno = ENOSPC;
            return traits_type::eof();
        }
        taken.push_back(static_cast<char>(c));
        return c;
    }

private:
    std::size_t room_;
};

TEST_F(IcqDump, OutputThatCannotBeWrittenFailsWithAMessage) {
    const auto h = historyOf({{1, 1, "one", 0, 1}, {1, 2, "two", 0, 2}, {1, 3, "three", 0, 3}});
    ASSERT_TRUE(h.write(path("user.dat"), path("user.idx")));
    for (std::size_t room : {std::size_t{0}, std::size_t{10}, std::size_t{150}}) {
        SCOPED_TRACE(room);
        FullBuffer full(room);
        std::ostream out(&full);
        std::ostringstream err;
        EXPECT_EQ(runIcqDump({path("user.dat")}, out, err), 1);
        EXPECT_EQ(err.str(), "icqdump: cannot write the output: " + std::string(std::strerror(ENOSPC)) + "\n");
        EXPECT_LT(std::count(full.taken.begin(), full.taken.end(), '\n'), 3) << "it stopped at the failure";
    }
}

TEST_F(IcqDump, WrongUsageShowsHowToCallIt) {
    for (const auto& args : {std::vector<std::string>{}, {"a", "b", "c"}, {"--help"}}) {
        EXPECT_EQ(run(args), 2);
        EXPECT_EQ(err_.rfind("usage: icqdump DATA.dat [INDEX.idx]\n", 0), 0u) << err_;
        EXPECT_EQ(out_, "");
    }
}

}  // namespace
