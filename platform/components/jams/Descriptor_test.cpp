/*
 * Checks that a one-line JAD with one attribute parses without error.
 */
#include "Descriptor.h"

#include <gtest/gtest.h>

using namespace moss::jams;

TEST(Descriptor, placeholder) { EXPECT_TRUE(parseDescriptor("A: b\n", DescriptorKind::Jad).ok()); }
