// Scenario steps for the import plug-in: ICQCorp 98 histories to import,
// written by the fixture writer (fixtures/), and the progress dialog that a long
// import shows.
#include "icq_fixture.h"
#include "sandbox/progress_dialog.h"
#include "sandbox/scenario.h"

namespace sandbox {

void registerIcqSteps() {
    addStep("icq-sample", "icq-sample NAME           write NAME.dat and NAME.idx, a sample ICQCorp 98 history",
            [](const Step& s, ScenarioContext& ctx) {
                const std::string& name = arg(s, 0, "name");
                const std::string base = ctx.outPath(name);
                const auto history = icq_fixture::historyOf(icq_fixture::sampleRecords());
                if (!history.write(base + ".dat", base + ".idx")) throw StepError("cannot write " + base + ".dat/.idx");
                ctx.say("  sample history written to " + base + ".dat and " + base + ".idx (" +
                        std::to_string(icq_fixture::sampleRecords().size()) + " records)");
            });
    addStep("icq-history", "icq-history NAME RECORDS NUMBERS   write a history of that many messages, spread over user numbers 1001...",
            [](const Step& s, ScenarioContext& ctx) {
                const std::string base = ctx.outPath(arg(s, 0, "name"));
                const long long records = number(arg(s, 1, "records"), "records");
                const long long numbers = number(arg(s, 2, "numbers"), "numbers");
                if (records < 0 || numbers < 1 || numbers > 9000) throw StepError("records >= 0, numbers 1 to 9000");
                icq_fixture::History h;
                for (long long i = 0; i < records; ++i)
                    h.add({icq_fixture::kMessage, static_cast<std::int32_t>(1001 + i % numbers),
                           "message " + std::to_string(i + 1), static_cast<std::uint32_t>(i % 2),
                           static_cast<std::uint32_t>(986112000 + i * 60)});
                h.end();
                if (!h.write(base + ".dat", base + ".idx")) throw StepError("cannot write " + base + ".dat/.idx");
                ctx.say("  history of " + std::to_string(records) + " messages to " + std::to_string(numbers) +
                        " numbers written to " + base + ".dat and " + base + ".idx");
            });
    addStep("progress-dialog", "progress-dialog stand-in|real|fail   the progress dialog a plug-in creates (stand-in by default)",
            [](const Step& s, ScenarioContext&) {
                const std::string& kind = arg(s, 0, "stand-in, real or fail");
                ProgressScript& p = progressScript();
                if (kind != "stand-in" && kind != "real" && kind != "fail")
                    throw StepError("progress-dialog takes stand-in, real or fail");
                p.realDialog = kind == "real";
                p.creationFailure = kind == "fail" ? static_cast<std::int32_t>(0x80040154) : 0;  // class not registered
            });
    addStep("progress-clock", "progress-clock real|MS   the plug-ins' tick count: the real one, or MS more on every reading",
            [](const Step& s, ScenarioContext&) {
                const std::string& v = arg(s, 0, "real or milliseconds");
                ProgressScript& p = progressScript();
                p.realClock = v == "real";
                if (!p.realClock) p.clockStep = static_cast<std::uint32_t>(number(v, "milliseconds"));
            });
    addStep("progress-cancel", "progress-cancel N         the user presses Cancel before the progress dialog's Nth HasUserCancelled",
            [](const Step& s, ScenarioContext&) {
                progressScript().cancelAtAsk = static_cast<int>(number(arg(s, 0, "N"), "N"));
            });
    addStep("progress-screenshot", "progress-screenshot FILE.bmp N   capture the shell's progress dialog at its Nth HasUserCancelled",
            [](const Step& s, ScenarioContext& ctx) {
                ProgressScript& p = progressScript();
                p.screenshotPath = ctx.outPath(arg(s, 0, "file"));
                p.screenshotAtAsk = static_cast<int>(number(arg(s, 1, "N"), "N"));
            });
}

}  // namespace sandbox
