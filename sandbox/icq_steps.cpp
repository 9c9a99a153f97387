// Scenario steps for the import plug-in: a sample ICQCorp 98 history to
// import, written by the tests' fixture writer.
#include "icq_fixture.h"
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
}

}  // namespace sandbox
