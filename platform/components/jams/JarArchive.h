// Reading a suite's JAR (a zip archive) with libzip: its size, its manifest's main attributes, and
// the checks that make a JAR invalid (907): not a zip, truncated or inconsistent, an entry whose
// name would leave the archive's root ("../", an absolute path), no manifest, or a manifest larger
// than a descriptor may be. The manifest is inflated into a bounded buffer, so an archive that
// claims (or inflates to) gigabytes costs no more than the bound.
#pragma once

#include "Descriptor.h"
#include "JavaApps.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace moss::jams {

constexpr uint64_t kMaxJarBytes = 64ull * 1024 * 1024;
constexpr uint64_t kMaxJarEntries = 65536;

struct JarContents {
    uint64_t size = 0;   // bytes of the JAR file
    Attributes manifest; // main section
    std::string error;   // empty when the JAR is usable
    bool ok() const { return error.empty(); }
};

JarContents readJar(const std::filesystem::path &file);
// The whole file, up to kMaxJarBytes (for the signature check); false when unreadable or larger.
bool readWholeFile(const std::filesystem::path &file, std::vector<unsigned char> &out, uint64_t limit = kMaxJarBytes);

} // namespace moss::jams
