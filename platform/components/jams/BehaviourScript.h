// The MIDlet behaviour language (see midlet-behaviour-format.md): a parsed script is a list of
// steps the session plays on the device clock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace moss::jams {

constexpr size_t kMaxScriptBytes = 4096;
constexpr size_t kMaxScriptSteps = 256;

enum class Answer { None, Denied, Granted, Aborted, Interrupted };

struct BehaviourStep {
    enum class Kind { Started, Wait, Alert, AwaitAlert, Uri, Ask, Exit } kind = Kind::Started;
    uint32_t waitMs = 0;
    std::string text;           // alert URL, URI, permission name
    std::string resource;       // ask
    int32_t group = 0;          // ask
    std::vector<Answer> onlyIf; // empty: always
};

struct BehaviourScript {
    std::vector<BehaviourStep> steps;
    std::string error; // empty when the script is valid
    bool ok() const { return error.empty(); }
};

BehaviourScript parseBehaviour(std::string_view text);
// "granted", "denied", ...; nullopt for anything else.
std::optional<Answer> answerFromName(std::string_view name);
const char *answerName(Answer a);

} // namespace moss::jams
