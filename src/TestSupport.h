// Shared by the tests of the newer-kind runtime: binds this test program's import slots to the
// platform's real services once, and gives each test a fresh environment over its own heap.
#pragma once

#include "newkind/DebugLog.h"
#include "newkind/Environment.h"
#include "newkind/ImportServices.h"

#include <mod/ModImports.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace moss::newkind::testing {

// Binds every slot (tests that leave some unbound call it again to restore them).
inline void bindAllImports()
{
    ImportResolver resolver;
    ASSERT_EQ(ModImage_SymbolFixup(&ImportResolver::resolve, &resolver), 0);
}

// An environment over a private heap, with classes served from a table the test fills.
struct TestEnvironment {
    explicit TestEnvironment(Environment::Options options = {})
        : env(
              heap, [this](XRTClsId cls, void **out) { return create(cls, out); }, options)
    {
    }

    XRTResult create(XRTClsId cls, void **out)
    {
        auto it = classes.find(cls);
        return it == classes.end() ? XRT_ECLASSNOTSUPPORT : it->second(out);
    }

    TrackedHeap heap;
    std::map<XRTClsId, std::function<XRTResult(void **)>> classes;
    Environment env;
};

} // namespace moss::newkind::testing
