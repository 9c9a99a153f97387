// The dump tool over real files: one JSON line per record, the import's
// checks and failure texts, and bytes escaped exactly as the sandbox's JSON.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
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

TEST_F(IcqDump, WrongUsageShowsHowToCallIt) {
    for (const auto& args : {std::vector<std::string>{}, {"a", "b", "c"}, {"--help"}}) {
        EXPECT_EQ(run(args), 2);
        EXPECT_EQ(err_.rfind("usage: icqdump DATA.dat [INDEX.idx]\n", 0), 0u) << err_;
        EXPECT_EQ(out_, "");
    }
}

}  // namespace
