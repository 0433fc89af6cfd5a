/*
 * Drives the real window through its own widgets: one helper fills in the inputs, another clicks
 * the button and waits for the end signal, and the rest read back the rows or check the idle
 * state. Prepare comes before Search, and Rows after it.
 */
#include "WindowSupport.h"

#include "platform/TDirectoryListBox.h"
#include "platform/TGauge.h"
#include "results/ResultModel.h"
#include "window/Unit3.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace testsupport {

// GoogleTest finds this by argument lookup when it prints a failed comparison.
void PrintTo(const Row& r, std::ostream* os) {
    *os << testing::PrintToString(r.name) << " in " << testing::PrintToString(r.folder) << " size "
        << (r.size ? testing::PrintToString(*r.size) : std::string("(none)"));
}

std::vector<Row> Rows(const TForm3& form) {
    std::vector<Row> out;
    const ResultModel& m = *form.Results();
    for (int r = 0; r < m.rowCount(); ++r) {
        // A null cell becomes nullopt, which keeps a row without a size apart from one with an
        // empty text.
        auto cell = m.SizeCell(r);
        out.push_back({std::string(m.Row(r).nameBytes()), std::string(m.FolderBytes(r)),
                       cell ? std::optional<std::string>(cell->toStdString()) : std::nullopt});
    }
    return out;
}

std::vector<std::string> Names(const std::vector<Row>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows)
        out.push_back(r.name);
    return out;
}

void Prepare(TForm3& form, const std::string& folder, const QString& mask,
             const std::optional<QString>& threshold) {
    form.DirectoryListBox1->SetDirectory(folder);
    form.Edit1->setText(mask);
    // A click toggles the box, so it is sent only when the state has to change.
    if (threshold.has_value() != form.CheckBox1->isChecked()) form.CheckBox1->click();
    form.Edit2->setText(threshold.value_or(QString()));
}

::testing::AssertionResult Search(TForm3& form) {
    // The spy must exist before the click, or a signal sent during it would be missed.
    QSignalSpy finished(&form, &TForm3::RunFinished);
    form.Button1->click();
    if (!QTest::qWaitFor([&] { return finished.count() > 0; }, kSearchTimeoutMs))
        return ::testing::AssertionFailure() << "the search did not end";
    return ::testing::AssertionSuccess();
}

void ExpectIdle(const TForm3& form) {
    EXPECT_TRUE(form.Button1->isEnabled());
    EXPECT_FALSE(form.Button2->isEnabled());
    EXPECT_TRUE(form.CheckBox1->isEnabled());
    // Checks isHidden, since isVisible is also false for a child of a window that was not shown.
    EXPECT_TRUE(form.Gauge1->isHidden());
    EXPECT_TRUE(form.Label4->isHidden());
}

} // namespace testsupport
