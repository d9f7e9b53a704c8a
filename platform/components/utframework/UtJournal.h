// What a unit-test run leaves for whoever drives the device (mossim ut, tests): every record in
// the order written with the group it belongs to, the suite's name, whether the run reached its
// finish, and the run's settings (where reference images are, where pictures of a failed
// comparison go, whether references are being made).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace moss {
class Platform;
}

namespace moss::ut {

// A picture that goes with a failed image comparison: "expected" (the reference), "actual" (the
// screen part) or "difference".
struct UtPicture {
    std::string label;
    std::filesystem::path path;
};

struct UtRecord {
    uint32_t flags = 0;
    std::string kind, group, description, actual, expected, file;
    std::string detail; // why a check failed (counts, paths): kept out of its name
    int line = 0;
    uint64_t timeMs = 0; // device time when written
    std::vector<UtPicture> pictures;

    bool failed() const { return flags & 0x09; }
    bool unsupported() const { return flags & 0x10; }
    bool message() const { return flags & 0x04; }
};

struct UtRunSettings {
    std::optional<std::filesystem::path> referenceDir; // default: <module folder>/references
    std::optional<std::filesystem::path> outputDir;    // default: <module folder>/utresults
    bool updateReferences = false;                     // write the screen as the new reference
    uint64_t waitTimeoutMs = 30000;                    // device time a Wait may last
};

class UtJournal {
public:
    // The journal of a platform (made on first use). forget() drops it (a platform going away).
    static UtJournal &of(const Platform &platform);
    static void forget(const Platform &platform);

    UtRunSettings settings;
    std::string suiteName;
    std::vector<UtRecord> records;
    std::vector<std::filesystem::path> picturesWritten;
    bool started = false;
    bool finished = false;
    std::function<void(const UtRecord &)> onRecord;

    // A new run starts: records go, settings stay.
    void beginRun();
    void add(UtRecord record);
};

} // namespace moss::ut
