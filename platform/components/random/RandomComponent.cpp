// The random source (class 0x0100103C): fills buffers from the platform's seeded generator, the
// same one the helper table's random_fill draws from, so a run with the same seed repeats exactly.
#include "core/ComponentRegistry.h"
#include "core/ObjectBase.h"
#include "core/Platform.h"

#include <xrt/IRandom.h>

#include <new>

namespace {

struct RandomSource : moss::Counted<RandomSource, IRandom> {
    IRandom face;
    uint32_t references = 1;
    moss::Platform *platform;

    explicit RandomSource(moss::Platform &p);
    static XRTResult fillBuffer(IRandom *p, void *buffer, int32_t size) {
        if (!buffer || size < 0) return XRT_EBADPARM;
        auto &generator = self(p)->platform->random();
        auto *bytes = static_cast<uint8_t *>(buffer);
        for (int32_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(generator() & 0xFF);
        return XRT_SUCCESS;
    }
};

const IRandomVtbl kRandomTable = {RandomSource::addRef, RandomSource::release, RandomSource::queryInterface,
                                  RandomSource::fillBuffer};

RandomSource::RandomSource(moss::Platform &p) : face{&kRandomTable}, platform(&p) {}

XRTResult makeRandomSource(const moss::ComponentContext &ctx, void **out) {
    if (!out) return XRT_EBADPARM;
    *out = nullptr;
    auto *source = new (std::nothrow) RandomSource(ctx.platform);
    if (!source) return XRT_ENOMEMORY;
    *out = &source->face;
    return XRT_SUCCESS;
}

} // namespace

MOSS_REGISTER_COMPONENT(XRTCLSID_RANDOM, "random", makeRandomSource);
