// The public test files kept beside the project (../shared/testdata). A test that needs one of its
// folders skips, naming the folder, where it is missing; CI sets MOSS_REQUIRE_SHARED_TESTDATA=1, and
// there the same test fails instead, so the data can never silently go untested.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace moss::testing {

inline bool sharedTestDataRequired() {
    const char *required = std::getenv("MOSS_REQUIRE_SHARED_TESTDATA");
    return required && std::string(required) == "1";
}

} // namespace moss::testing

// Ends the test because the shared test data folder `folder` is missing: a failure where the data is
// required, else a skip. A macro, as FAIL() and GTEST_SKIP() return from the test itself.
#define MOSS_SHARED_TESTDATA_MISSING(folder)                                                                           \
    do {                                                                                                               \
        if (::moss::testing::sharedTestDataRequired())                                                                 \
            FAIL() << "the shared test data folder " << (folder) << " is missing";                                     \
        GTEST_SKIP() << "the shared test data folder " << (folder) << " is missing";                                   \
    } while (0)
