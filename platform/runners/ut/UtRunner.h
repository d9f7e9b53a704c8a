// One run of a unit-test deliverable: its applet (the first its module information declares) is
// started and the device runs until nothing is left to run. Every record the unit-test runtime
// received is kept; each check (a record that is not a plain message) is a case of the outcome,
// named by its group and description. The run fails when it did not reach its finish hook.
#pragma once

#include "components/utframework/UtJournal.h"
#include "core/Platform.h"
#include "runners/Runner.h"

#include <cstdint>
#include <string>
#include <vector>

namespace moss::runners {

struct UtRunRequest {
    std::string deliverable;
    uint64_t timeoutMs = 24ull * 3600 * 1000;
    ut::UtRunSettings settings; // references, where pictures go, making references
};

class UtRunner : public Runner {
public:
    UtRunner(Platform &platform, UtRunRequest request);
    ~UtRunner() override;

    bool start(std::string &error) override;
    bool runToEnd(std::string &error) override;
    report::RunOutcome finish() override;

    // What the run recorded (valid after finish()): every record, the suite's name, the pictures.
    const ut::UtJournal &journal() const { return journal_; }

    // The case a check record stands for; false for a plain message.
    static bool isCheck(const ut::UtRecord &record);
    static report::CaseResult caseOf(const ut::UtJournal &journal, const ut::UtRecord &record);

private:
    Platform &platform_;
    UtRunRequest request_;
    report::RunOutcome described_; // the deliverable's name, known failures
    std::string problem_;
    ut::UtJournal journal_; // kept when the platform's journal goes
};

} // namespace moss::runners
