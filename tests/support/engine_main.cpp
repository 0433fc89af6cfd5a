// The engine tests' entry: like GoogleTest's own, with a mount namespace of
// the process's own for the tests that mount a file system.
#include "support/FuseMount.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // Before any thread starts, so every thread sees the tests' mounts.
    testsupport::EnterPrivateMountNamespace();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
