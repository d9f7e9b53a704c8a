// The unit-test runtime's classes: the framework (0x010421E8) and the configuration reader
// (0x01040D04) of "utconfig.dat".
#include "UTFramework.h"
#include "UtConfig.h"

#include "core/ComponentRegistry.h"
#include "core/ObjectBase.h"
#include "core/Platform.h"

#include <fstream>
#include <new>
#include <sstream>

namespace moss::ut {

namespace {

// The size cap for a configuration file, in bytes; configLoad reads one byte past it so a file of
// exactly 65536 bytes passes and one of 65537 is refused.
constexpr size_t kMaxConfigBytes = 64 * 1024;

struct ConfigReader : CountedObject<ConfigReader, IUTConfig> {
    static const IUTConfigVtbl table;
    ConfigReader(Platform &p, Module *caller) : platform(&p), owner(caller) {}
    Platform *platform;
    Module *owner;
    UtConfigDocument document;
};

XRTResult configLoad(IUTConfig *p, const char *path) {
    if (!path) return XRT_EBADPARM;
    ConfigReader *r = ConfigReader::self(p);
    // A relative path is resolved against the calling module's folder when there is a caller; with
    // no caller the resolver gets a null folder.
    const std::filesystem::path *dir = r->owner ? &r->owner->directory() : nullptr;
    auto file = r->platform->files().resolve(path, dir);
    if (!file) return XRT_EFAILED;
    std::ifstream in(*file, std::ios::binary);
    if (!in) return XRT_EFAILED;
    // The buffer holds kMaxConfigBytes + 1 bytes and gcount() gives how many were read, so a size
    // above the cap means the file is longer than 64 KiB.
    std::string text(kMaxConfigBytes + 1, '\0');
    in.read(text.data(), std::streamsize(text.size()));
    text.resize(size_t(in.gcount()));
    if (text.size() > kMaxConfigBytes) return XRT_EBADRECORD;
    std::string error;
    // Parsing goes into a local document first, so a bad file leaves the previously loaded
    // document in place.
    UtConfigDocument doc;
    if (!doc.parse(text, error)) {
        r->platform->trace().line("utconfig: " + std::string(path) + ": " + error);
        return XRT_EBADRECORD;
    }
    r->document = std::move(doc);
    return XRT_SUCCESS;
}

XRTResult configReadInt(IUTConfig *p, const char *section, const char *key, int32_t *out) {
    // *out is zeroed before the other checks, so a bad section or key, a missing key or a
    // non-numeric value all leave 0, and the last two still return XRT_SUCCESS.
    if (!out) return XRT_ENOOUTPTR;
    *out = 0;
    if (!section || !key) return XRT_EBADPARM;
    if (auto v = ConfigReader::self(p)->document.integer(section, key)) *out = *v;
    return XRT_SUCCESS;
}

const IUTConfigVtbl ConfigReader::table = {ConfigReader::addRef, ConfigReader::release, ConfigReader::queryInterface,
                                           configLoad, configReadInt};

XRTResult makeFramework(const ComponentContext &ctx, void **out) {
    if (!out) return XRT_EBADPARM;
    *out = UTFramework::create(ctx.platform, ctx.caller);
    // A null object from create is reported as out of memory.
    return *out ? XRT_SUCCESS : XRT_ENOMEMORY;
}

XRTResult makeConfigReader(const ComponentContext &ctx, void **out) {
    return makeObject<ConfigReader>(out, ctx.platform, ctx.caller);
}

} // namespace

MOSS_REGISTER_COMPONENT(XRTCLSID_UTFRAMEWORK, "utframework", makeFramework);
MOSS_REGISTER_COMPONENT(XRTCLSID_UTCONFIG, "utconfig", makeConfigReader);

} // namespace moss::ut
