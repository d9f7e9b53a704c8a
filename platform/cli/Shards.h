// Which part of the device's deliverables a `mossim test` runs, and where a CI engine wants the
// results: --shard K/N, or the sharding protocol of the engine that started it.
//
// - GoogleTest's: GTEST_TOTAL_SHARDS, GTEST_SHARD_INDEX (from 0), GTEST_SHARD_STATUS_FILE (touched,
//   to say the protocol is understood).
// - Bazel's test protocol: TEST_TOTAL_SHARDS, TEST_SHARD_INDEX, TEST_SHARD_STATUS_FILE (touched),
//   XML_OUTPUT_FILE (the JUnit report, unless --junit is given), TEST_UNDECLARED_OUTPUTS_DIR (the
//   HTML report, unless --html is given).
//
// Deliverables are split by their place in name order: shard K of N runs those whose index is K-1
// modulo N, so the N shards together run each exactly once. A shard that gets none passes.
#pragma once

#include "cli/Command.h"

#include <filesystem>
#include <optional>
#include <string>

namespace moss::cli {

struct ShardPlan {
    unsigned index = 0; // from 0
    unsigned total = 1;
    std::optional<std::filesystem::path> statusFile;
    std::optional<std::filesystem::path> junit;   // where the engine wants the JUnit report
    std::optional<std::filesystem::path> htmlDir; // where the engine keeps other outputs
    bool takes(size_t deliverableIndex) const { return deliverableIndex % total == index; }
};

// "K/N" with 1 <= K <= N.
std::optional<ShardPlan> parseShard(const std::string &text);

// The plan from --shard or the environment; nullopt with `error` set when they hold no shard.
std::optional<ShardPlan> shardPlan(const Invocation &inv, std::string &error);

// Touches the plan's status file; false with `error` set when it cannot.
bool touchStatusFile(const ShardPlan &plan, std::string &error);

} // namespace moss::cli
