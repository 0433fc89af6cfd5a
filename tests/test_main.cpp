#include "TestSupport.h"
#include "support/FuseMount.h"

#include "platform/widgets/SystemImageList.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace {

// The folder list makes the folders it shows the working folder: every test
// leaves the working folder as it found it.
class KeepWorkingFolder : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { saved_.emplace(); }
    void OnTestEnd(const testing::TestInfo&) override { saved_.reset(); }

    std::optional<testsupport::ScopedWorkingFolder> saved_;
};

} // namespace

int main(int argc, char** argv) {
    // Before any thread starts: the mounts of the tests stay in this process.
    testsupport::EnterPrivateMountNamespace();
    // Before QApplication, so that a run without a display (including the
    // --gtest_list_tests run made at build time) needs no X server.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    platform::SetUpIconThemes();
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new KeepWorkingFolder);
    return RUN_ALL_TESTS();
}
