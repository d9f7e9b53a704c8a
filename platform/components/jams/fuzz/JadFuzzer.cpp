// Fuzz target: JAD and manifest parsing and the checks that read the parsed attributes. Its corpus
// (jad-corpus/) replays in every build (ctest -R fuzz_replay.jad); scripts/fuzz.sh fuzzes it.
#include "components/jams/Descriptor.h"
#include "components/jams/Suite.h"
#include "components/jams/BehaviourScript.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string_view text(reinterpret_cast<const char *>(data), size);
    for (auto kind : {moss::jams::DescriptorKind::Jad, moss::jams::DescriptorKind::Manifest}) {
        moss::jams::ParsedDescriptor p = moss::jams::parseDescriptor(text, kind);
        if (!p.ok()) continue;
        for (const auto &[name, value] : p.attributes.all())
            if (name.empty() || name.find(':') != std::string::npos) std::abort();
        std::string problem;
        moss::jams::SuiteInfo s = moss::jams::readSuiteInfo(p.attributes, &problem);
        moss::jams::checkJad(p.attributes);
        moss::jams::checkManifest(p.attributes);
        moss::jams::checkPlatformCompatibility(p.attributes, true);
        moss::jams::checkPushes(s);
        for (const auto &[name, value] : p.attributes.all())
            if (name.rfind("MOSS-MIDlet-Behaviour", 0) == 0) moss::jams::parseBehaviour(value);
    }
    return 0;
}
