#include "support/TestSupport.h"
#include "support/FuseMount.h"

#include "platform/widgets/SystemImageList.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    // Before any thread starts: the mounts of the tests stay in this process.
    testsupport::EnterPrivateMountNamespace();
    // Before QApplication, so that a run without a display (including the
    // --gtest_list_tests run made at build time) needs no X server.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    platform::SetUpIconThemes();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
