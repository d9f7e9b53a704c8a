/*
 * Turns a shard request into a ShardPlan. parseShard reads "K/N" text, and fromEngine rewrites an
 * engine's index and total variables into that same text. shardPlan looks at --shard first, then
 * Bazel's variables, then GoogleTest's, and otherwise uses one whole shard. Bazel's report places
 * are added only to plans that did not come from --shard.
 */
#include "cli/Shards.h"

#include <cstdlib>
#include <fstream>

namespace moss::cli {

namespace {

// An unset variable and an empty one both count as absent, so an empty TEST_TOTAL_SHARDS falls
// through to GoogleTest's variables.
std::optional<std::string> env(const char *name) {
    const char *value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    return std::string(value);
}

// The shard an engine's two variables name (index from 0), or an error naming them.
std::optional<ShardPlan> fromEngine(const std::string &indexName, const std::string &totalName, std::string &error) {
    const auto total = env(totalName.c_str());
    // A missing index means shard 0.
    const std::string index = env(indexName.c_str()).value_or("0");
    char *end = nullptr;
    const unsigned long k = std::strtoul(index.c_str(), &end, 10);
    if (*end || index.empty() || !total) {
        error = indexName + " / " + totalName + " are not a shard";
        return std::nullopt;
    }
    // The engine's index counts from 0 and K counts from 1: index "2" with total "5" becomes
    // "3/5", which parseShard turns back into index 2 of 5. A bad total is caught there.
    auto plan = parseShard(std::to_string(k + 1) + "/" + *total);
    if (!plan) error = indexName + " / " + totalName + " are not a shard";
    return plan;
}

} // namespace

std::optional<ShardPlan> parseShard(const std::string &text) {
    const size_t slash = text.find('/');
    if (slash == std::string::npos) return std::nullopt;
    // Both halves live to the end: strtoul's end pointer points into them.
    const std::string first = text.substr(0, slash), second = text.substr(slash + 1);
    char *end = nullptr;
    const unsigned long k = std::strtoul(first.c_str(), &end, 10);
    if (first.empty() || *end) return std::nullopt;
    const unsigned long n = std::strtoul(second.c_str(), &end, 10);
    // For example, "3/3" gives index 2, while "0/3", "4/3" and "1/0" are refused; N above 10000 is
    // refused too.
    if (second.empty() || *end || n == 0 || k == 0 || k > n || n > 10000) return std::nullopt;
    ShardPlan plan;
    plan.index = static_cast<unsigned>(k - 1);
    plan.total = static_cast<unsigned>(n);
    return plan;
}

std::optional<ShardPlan> shardPlan(const Invocation &inv, std::string &error) {
    std::optional<ShardPlan> plan;
    if (auto s = inv.options.find("--shard"); s != inv.options.end()) {
        plan = parseShard(s->second);
        if (!plan) error = "--shard needs K/N with 1 <= K <= N";
        return plan;
    }
    if (env("TEST_TOTAL_SHARDS")) {
        plan = fromEngine("TEST_SHARD_INDEX", "TEST_TOTAL_SHARDS", error);
        if (plan) plan->statusFile = env("TEST_SHARD_STATUS_FILE");
    } else if (env("GTEST_TOTAL_SHARDS")) {
        plan = fromEngine("GTEST_SHARD_INDEX", "GTEST_TOTAL_SHARDS", error);
        if (plan) plan->statusFile = env("GTEST_SHARD_STATUS_FILE");
    } else {
        plan = ShardPlan{};
    }
    if (!plan) return plan;
    // Bazel's outputs, whether or not it shards.
    if (auto xml = env("XML_OUTPUT_FILE")) plan->junit = *xml;
    if (auto outputs = env("TEST_UNDECLARED_OUTPUTS_DIR")) plan->htmlDir = *outputs;
    return plan;
}

bool touchStatusFile(const ShardPlan &plan, std::string &error) {
    if (!plan.statusFile) return true;
    // Append mode creates the file if it is missing and keeps any content it already has.
    std::ofstream touch(*plan.statusFile, std::ios::app);
    if (!touch) {
        error = "cannot touch the shard status file " + plan.statusFile->string();
        return false;
    }
    return true;
}

} // namespace moss::cli
