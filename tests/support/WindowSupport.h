#pragma once

// Driving the real window in tests: preparing a search, running it to its
// end and reading the rows it left.

#include "support/QtPrint.h"
#include "support/WalkSupport.h"

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

class TForm3;

namespace testsupport {

constexpr int kSearchTimeoutMs = 20000;

struct Row {
    std::string name;
    std::string folder;
    std::optional<std::string> size;
    bool operator==(const Row&) const = default;
};
void PrintTo(const Row& r, std::ostream* os);

// Every row of the result list, in the model's order.
std::vector<Row> Rows(const TForm3& form);
std::vector<std::string> Names(const std::vector<Row>& rows);

// Points the window at a folder and fills the mask and the size filter
// (std::nullopt: filter off).
void Prepare(TForm3& form, const std::string& folder, const QString& mask,
             const std::optional<QString>& threshold = std::nullopt);
// Presses "Buscar" and waits until the run has ended and is fully shown.
::testing::AssertionResult Search(TForm3& form);
// The idle state every finished or stopped run leaves, and the state a
// running search shows.
void ExpectIdle(const TForm3& form);
void ExpectRunning(const TForm3& form);

// Holds the walk inside one listing until the test lets it go. Declare it
// after the window: it must open before the window waits for its worker.
class Gate : public ThreadGate {
public:
    // Waits for the walk to come here, serving the UI thread's events.
    bool WaitReached();
};

// Holds every search worker that starts while it exists before the worker
// does anything, until Release(). Declare it after the window.
class HeldWorkerStart : public Gate {
public:
    HeldWorkerStart();
    ~HeldWorkerStart();
    HeldWorkerStart(const HeldWorkerStart&) = delete;
    HeldWorkerStart& operator=(const HeldWorkerStart&) = delete;
};

// What a message box showed.
struct BoxSeen {
    QString caption;
    QString text;
    QMessageBox::Icon icon;
    QStringList buttons; // their texts
    Qt::WindowModality modality;
    QWidget* owner;
};

// Answers every message box the program puts up while it exists, pressing
// `answers` in turn (the last one again when they run out), and records
// what each box showed. `meanwhile`, when given, runs while each box is up,
// before it is answered.
class BoxAnswerer {
public:
    explicit BoxAnswerer(std::vector<QMessageBox::StandardButton> answers,
                         std::function<void()> meanwhile = {});
    const std::vector<BoxSeen>& Seen() const { return seen_; }

private:
    void Poll();

    std::vector<QMessageBox::StandardButton> answers_;
    std::function<void()> meanwhile_;
    std::vector<BoxSeen> seen_;
    QTimer timer_;
};

} // namespace testsupport
