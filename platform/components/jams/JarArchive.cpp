/*
 * Reads a suite's JAR with libzip and builds JARs in memory. readJar checks, in order, that the
 * file exists, fits kMaxJarBytes, opens as a consistent zip, has at most kMaxJarEntries entries
 * whose names all stay inside the root, and has exactly one manifest. It then inflates that
 * manifest into a capped buffer and parses it. Each failed check returns at once with only `error`
 * set, so a caller should read `manifest` only when ok(). buildJar writes entries into a memory
 * source that outlives the archive, then copies the closed archive out as bytes.
 */
#include "JarArchive.h"

#include <zip.h>

#include <cctype>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

namespace moss::jams {

namespace {

constexpr std::time_t kEntryTime = 1262304000; // 2010-01-01

} // namespace

namespace {

// Deleters for unique_ptr. zip_discard closes a read-only archive without writing anything, and
// zip_fclose releases an opened entry, so every early return in readJar frees both.
struct ZipCloser {
    void operator()(zip_t *z) const { zip_discard(z); }
};
struct ZipFileCloser {
    void operator()(zip_file_t *f) const { zip_fclose(f); }
};

// True for a name that could resolve outside the root: an empty name, one starting with a slash or
// backslash, a drive letter such as "C:x", or any segment between separators that is exactly "..".
// Both separators count, so "a/../b" and "a\..\b" are refused, while "..." and "..a" pass.
bool unsafeEntryName(const std::string &name) {
    if (name.empty() || name.front() == '/' || name.front() == '\\') return true;
    if (name.size() > 1 && name[1] == ':') return true; // drive letter
    size_t start = 0;
    // The loop runs once past the last separator: start goes beyond name.size() only after the
    // final segment, which is empty when the name ends with a separator.
    while (start <= name.size()) {
        size_t sep = name.find_first_of("/\\", start);
        if (sep == std::string::npos) sep = name.size();
        if (name.compare(start, sep - start, "..") == 0 && sep - start == 2) return true;
        start = sep + 1;
    }
    return false;
}

// Casting to unsigned char keeps tolower defined for bytes above 127.
bool equalsIgnoreCase(const std::string &a, const char *b) {
    size_t n = std::char_traits<char>::length(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

} // namespace

JarContents readJar(const std::filesystem::path &file) {
    JarContents out;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        out.error = "the JAR file is missing";
        return out;
    }
    out.size = std::filesystem::file_size(file, ec);
    if (ec) {
        out.error = "the JAR file cannot be read";
        return out;
    }
    if (out.size > kMaxJarBytes) {
        out.error = "the JAR is larger than " + std::to_string(kMaxJarBytes) + " bytes";
        return out;
    }
    int zerr = 0;
    // ZIP_CHECKCONS also rejects archives whose central directory and local headers disagree, not
    // only unreadable files.
    std::unique_ptr<zip_t, ZipCloser> z(zip_open(file.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &zerr));
    if (!z) {
        out.error = "the JAR is not a readable zip archive";
        return out;
    }
    zip_int64_t count = zip_get_num_entries(z.get(), 0);
    // A negative count is libzip's error signal, and the cap bounds the name loop below.
    if (count < 0 || static_cast<uint64_t>(count) > kMaxJarEntries) {
        out.error = "the JAR holds too many entries";
        return out;
    }
    zip_int64_t manifestIndex = -1;
    for (zip_int64_t i = 0; i < count; ++i) {
        const char *raw = zip_get_name(z.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        if (!raw) {
            out.error = "the JAR has an unreadable entry name";
            return out;
        }
        std::string name(raw);
        if (unsafeEntryName(name)) {
            out.error = "the JAR has an entry named \"" + name + "\" outside its root";
            return out;
        }
        // Matching ignores case, so "meta-inf/manifest.mf" counts as the manifest, and a second
        // entry that differs only in case is refused as a second manifest.
        if (equalsIgnoreCase(name, "META-INF/MANIFEST.MF")) {
            if (manifestIndex >= 0) {
                out.error = "the JAR has two manifests";
                return out;
            }
            manifestIndex = i;
        }
    }
    if (manifestIndex < 0) {
        out.error = "the JAR has no manifest";
        return out;
    }
    std::unique_ptr<zip_file_t, ZipFileCloser> f(zip_fopen_index(z.get(), static_cast<zip_uint64_t>(manifestIndex), 0));
    if (!f) {
        out.error = "the JAR's manifest cannot be opened";
        return out;
    }
    std::string text;
    char buffer[4096];
    while (true) {
        // Reads at most 4096 bytes at a time and checks the total after each chunk, so a manifest
        // that inflates without end stops at the cap plus one chunk.
        zip_int64_t n = zip_fread(f.get(), buffer, sizeof buffer);
        if (n < 0) {
            out.error = "the JAR's manifest cannot be inflated";
            return out;
        }
        if (n == 0) break;
        text.append(buffer, static_cast<size_t>(n));
        if (text.size() > kMaxDescriptorBytes) {
            out.error = "the JAR's manifest is larger than " + std::to_string(kMaxDescriptorBytes) + " bytes";
            return out;
        }
    }
    ParsedDescriptor parsed = parseDescriptor(text, DescriptorKind::Manifest);
    if (!parsed.ok()) {
        out.error = "manifest: " + parsed.error;
        return out;
    }
    out.manifest = std::move(parsed.attributes);
    return out;
}

// The size is taken before the file is opened, so a file that is missing or over `limit` fails
// without being read. `out` is resized to that size, and a short read returns false with `out`
// partly filled.
bool readWholeFile(const std::filesystem::path &file, std::vector<unsigned char> &out, uint64_t limit) {
    std::error_code ec;
    uint64_t size = std::filesystem::file_size(file, ec);
    if (ec || size > limit) return false;
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    out.resize(size);
    if (size && !in.read(reinterpret_cast<char *>(out.data()), static_cast<std::streamsize>(size))) return false;
    return true;
}

std::vector<unsigned char> buildJar(const std::string &manifestText,
                                    const std::vector<std::pair<std::string, std::string>> &entries) {
    zip_error_t error;
    zip_error_init(&error);
    // An empty, growable buffer source for the archive to write into. zip_source_keep adds a
    // reference so the source survives zip_close, which would otherwise free it along with the
    // archive.
    zip_source_t *target = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!target) return {};
    zip_source_keep(target);
    zip_t *z = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    if (!z) {
        zip_source_free(target);
        return {};
    }
    auto add = [z](const std::string &name, const std::string &content) {
        // libzip takes a copy we own (freep 1); an empty entry has no data to hand over.
        void *copy = nullptr;
        if (!content.empty()) {
            copy = std::malloc(content.size());
            if (!copy) return false;
            std::memcpy(copy, content.data(), content.size());
        }
        zip_source_t *s = zip_source_buffer(z, copy, content.size(), copy ? 1 : 0);
        if (!s) {
            std::free(copy);
            return false;
        }
        // ZIP_FL_OVERWRITE replaces an earlier entry of the same name. An entry named
        // META-INF/MANIFEST.MF in `entries` therefore replaces the manifest added first.
        zip_int64_t index = zip_file_add(z, name.c_str(), s, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(s);
            return false;
        }
        // One date for every entry, so that the same suite always gives the same bytes.
        return zip_file_set_mtime(z, static_cast<zip_uint64_t>(index), kEntryTime, 0) == 0;
    };
    bool ok = add("META-INF/MANIFEST.MF", manifestText);
    // With `ok && add`, adding stops at the first failure.
    for (const auto &[name, content] : entries) ok = ok && add(name, content);
    // zip_close is what writes the whole archive into `target`; before it, the buffer holds
    // nothing.
    if (!ok || zip_close(z) < 0) {
        zip_discard(z); // still open after a failed close
        zip_source_free(target);
        return {};
    }
    std::vector<unsigned char> bytes;
    zip_stat_t st;
    // Reads the finished archive back from the kept source. A failed stat, open or short read
    // leaves `bytes` empty, the same result as any other failure.
    if (zip_source_stat(target, &st) == 0 && zip_source_open(target) == 0) {
        bytes.resize(st.size);
        zip_int64_t n = zip_source_read(target, bytes.data(), st.size);
        zip_source_close(target);
        if (n < 0 || static_cast<zip_uint64_t>(n) != st.size) bytes.clear();
    }
    zip_source_free(target);
    return bytes;
}

} // namespace moss::jams
