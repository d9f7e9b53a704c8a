// Case outcomes of a log's latest session.
#include "LogSummary.h"

#include <fstream>

namespace moss::elklog {

std::vector<CaseOutcome> latestOutcomes(const LogDocument &doc)
{
    std::vector<CaseOutcome> out;
    const LoggedSession *session = doc.latest();
    if (!session) return out;
    for (const LoggedRun &run : session->runs) {
        for (const LoggedCase &c : run.cases) {
            CaseOutcome o;
            o.module = run.module;
            o.name = c.name;
            o.verdict = c.verdict();
            o.text = c.summaryText();
            o.userMode = run.userMode;
            if (c.endMs && *c.endMs >= c.startMs) o.seconds = static_cast<double>(*c.endMs - c.startMs) / 1000.0;
            out.push_back(std::move(o));
        }
    }
    return out;
}

std::optional<std::vector<CaseOutcome>> readLatestOutcomes(const std::filesystem::path &logFile)
{
    std::ifstream in(logFile, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return latestOutcomes(parseLog(text));
}

} // namespace moss::elklog
