#pragma once

// Driving the real window in tests: preparing a search, running it to its
// end and reading the rows it left.

#include <gtest/gtest.h>

#include <QString>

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
// The idle state every finished or stopped run leaves.
void ExpectIdle(const TForm3& form);

} // namespace testsupport
