// What the log says where a failure would otherwise go unseen: a file no
// program could open (the window's box says only that), a worker thread
// ended by an error.
#include "support/TestSupport.h"

#include "platform/system/FileOpener.h"
#include "platform/system/TThread.h"

#include <QTest>

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace {

using testsupport::TempTree;

// Collects what the program's category says while it exists.
class LogCapture {
public:
    LogCapture() : previous_(qInstallMessageHandler(&LogCapture::Handle)) {}
    ~LogCapture() {
        qInstallMessageHandler(previous_);
        const std::lock_guard lock(mutex_);
        lines_.clear();
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList Lines() const {
        const std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    static void Handle(QtMsgType, const QMessageLogContext& context, const QString& text) {
        if (context.category == nullptr || std::strcmp(context.category, "buscador") != 0) return;
        const std::lock_guard lock(mutex_);
        lines_ << text;
    }

    static inline std::mutex mutex_;
    static inline QStringList lines_;
    QtMessageHandler previous_;
};

TEST(FileOpener, AFileThatCannotBeOpenedIsLoggedWithTheSystemsReason) {
    TempTree tree;
    const std::string gone = tree / "gone \x01.txt";
    LogCapture log;
    EXPECT_EQ(platform::FileOpener::For(gone).Error(), platform::kNoProgram);
    const QStringList lines = log.Lines();
    ASSERT_EQ(lines.size(), 1) << lines.join(QLatin1Char('\n')).toStdString();
    const QString& line = lines.front();
    // The name quoted, its control byte escaped; GIO's text with the reason.
    EXPECT_TRUE(line.contains(QString::fromStdString(tree / "gone \\u0001.txt")))
        << line.toStdString();
    EXPECT_TRUE(line.contains(QString::fromLocal8Bit(std::strerror(ENOENT)))) << line.toStdString();
}

// A generous watchdog for a thread that logs, not a timing check.
constexpr int kLogTimeoutMs = 10000;

class ThrowingThread : public platform::TThread {
protected:
    void Execute() override { throw std::runtime_error("disk on fire"); }
};

TEST(TThread, AnErrorThatEndsTheBodyIsLogged) {
    LogCapture log;
    ASSERT_TRUE(platform::TThread::Start(std::make_unique<ThrowingThread>()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !log.Lines().isEmpty(); }, kLogTimeoutMs));
    const QStringList lines = log.Lines();
    ASSERT_EQ(lines.size(), 1) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines.front().contains(QStringLiteral("disk on fire")))
        << lines.front().toStdString();
}

} // namespace
