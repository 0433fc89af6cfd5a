// The window as a screen reader meets it: the accessibility tree from the
// window down, with the name and role of each control, the rows of the view
// on show, and nothing of the view hidden behind it.
#include "support/TestSupport.h"
#include "support/WindowSupport.h"

#include "platform/widgets/TDirectoryListBox.h"
#include "platform/widgets/TDriveComboBox.h"
#include "platform/widgets/TGauge.h"
#include "platform/widgets/TListView.h"
#include "window/Unit3.h"

#include <QAccessible>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTableView>

#include <map>

namespace {

using testsupport::HeldWorkerStart;
using testsupport::Prepare;
using testsupport::Search;
using testsupport::TempTree;

// Every interface reached from the window's by walking down the children,
// by the object behind it; checks that each child names its parent back.
std::map<QObject*, QAccessibleInterface*> Walk(QWidget* window) {
    std::map<QObject*, QAccessibleInterface*> seen;
    std::vector<QAccessibleInterface*> todo{QAccessible::queryAccessibleInterface(window)};
    while (!todo.empty()) {
        QAccessibleInterface* iface = todo.back();
        todo.pop_back();
        if (!iface || !iface->isValid()) continue;
        // Rows and cells are checked through their views.
        if (iface->role() == QAccessible::Cell || iface->role() == QAccessible::ListItem ||
            iface->role() == QAccessible::TreeItem || iface->role() == QAccessible::ColumnHeader)
            continue;
        if (iface->object()) seen[iface->object()] = iface;
        for (int i = 0; i < iface->childCount(); ++i) {
            QAccessibleInterface* child = iface->child(i);
            if (!child) continue;
            EXPECT_EQ(iface->indexOfChild(child), i)
                << iface->text(QAccessible::Name).toStdString();
            todo.push_back(child);
        }
    }
    return seen;
}

QString Name(QAccessibleInterface* iface) {
    return iface ? iface->text(QAccessible::Name) : QStringLiteral("(not in the tree)");
}

// What a screen reader says a control is: the label that names it where
// there is one (a combo box's own name is its current text), else its name.
QString Said(QAccessibleInterface* iface) {
    if (!iface) return QStringLiteral("(not in the tree)");
    if (iface->role() == QAccessible::ComboBox)
        for (const auto& [label, relation] : iface->relations(QAccessible::Label))
            if (label->role() == QAccessible::StaticText) return label->text(QAccessible::Name);
    return iface->text(QAccessible::Name);
}

// The names of the first column's cells, row by row.
QStringList RowNames(QAccessibleInterface* view) {
    QStringList names;
    QAccessibleTableInterface* table = view ? view->tableInterface() : nullptr;
    if (!table) return {QStringLiteral("(no rows)")};
    for (int r = 0; r < table->rowCount(); ++r) {
        QAccessibleInterface* cell = table->cellAt(r, 0);
        names << (cell ? cell->text(QAccessible::Name) : QString());
    }
    return names;
}

TEST(Accessibility, EveryControlHasANameAndRoleAndOnlyTheShownViewIsThere) {
    TempTree tree;
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        tree.File(name, 10);
    TForm3 form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    Prepare(form, tree.Path(), "*");
    ASSERT_TRUE(Search(form));

    auto seen = Walk(&form);
    auto in = [&seen](QObject* o) {
        const auto it = seen.find(o);
        return it == seen.end() ? nullptr : it->second;
    };
    struct Case {
        QObject* control;
        QAccessible::Role role;
        QString name;
    };
    const std::vector<Case> cases = {
        {&form, QAccessible::Window, "Buscador de archivos. (ByQuirt)"},
        {form.DriveComboBox1, QAccessible::ComboBox, "Unidad"},
        {form.DirectoryListBox1, QAccessible::List, "Carpetas"},
        {form.Edit1, QAccessible::EditableText, "Máscara de nombre"},
        {form.Edit2, QAccessible::EditableText, "Mayor de Bytes"},
        {form.Label1, QAccessible::StaticText, "Nº DE ARCHIVOS: 3"},
        {form.Button1, QAccessible::Button, "Buscar"},
        {form.Button2, QAccessible::Button, "Detener busqueda"},
        {form.RadioButton1, QAccessible::RadioButton, "Detalle"},
        {form.ListView1->ReportView(), QAccessible::Table, "Archivos encontrados"},
        {form.Gauge1, QAccessible::ProgressBar, "Búsqueda en curso"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control->objectName().toStdString());
        QAccessibleInterface* iface = in(c.control);
        ASSERT_TRUE(iface);
        EXPECT_EQ(iface->role(), c.role);
        EXPECT_EQ(Said(iface), c.name);
    }
    EXPECT_EQ(Name(in(form.Edit2)), "Mayor de Bytes") << "not its group's title";

    QStringList shown;
    for (const auto& name : testsupport::Names(testsupport::Rows(form)))
        shown << QString::fromStdString(name);
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(RowNames(in(form.ListView1->ReportView())), shown);
    EXPECT_FALSE(in(form.ListView1->ListView())) << "the hidden view is not exposed";
    // Hidden while idle, and said so.
    EXPECT_TRUE(in(form.Gauge1)->state().invisible);

    // In list and icon view the other view is the one shown.
    for (QRadioButton* choice : {form.RadioButton2, form.RadioButton3}) {
        SCOPED_TRACE(choice->text().toStdString());
        QTest::mouseClick(choice, Qt::LeftButton);
        seen = Walk(&form);
        QAccessibleInterface* list = in(form.ListView1->ListView());
        ASSERT_TRUE(list);
        EXPECT_EQ(list->role(), QAccessible::List);
        EXPECT_EQ(Name(list), "Archivos encontrados");
        EXPECT_EQ(RowNames(list), shown);
        EXPECT_FALSE(in(form.ListView1->ReportView()));
        EXPECT_FALSE(in(form.ListView1->Header()));
    }
}

TEST(Accessibility, TheGaugeIsAProgressIndicatorWithItsValue) {
    TForm3 form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    TempTree tree;
    Prepare(form, tree.Path(), "*");
    HeldWorkerStart held;
    form.Button1->click();
    ASSERT_TRUE(held.WaitReached());
    QAccessibleInterface* gauge = QAccessible::queryAccessibleInterface(form.Gauge1);
    ASSERT_TRUE(gauge);
    EXPECT_FALSE(gauge->state().invisible);
    QAccessibleValueInterface* value = gauge->valueInterface();
    ASSERT_TRUE(value);
    EXPECT_EQ(value->minimumValue().toInt(), 0);
    EXPECT_EQ(value->maximumValue().toInt(), 100);
    form.Gauge1->SetProgress(42);
    EXPECT_EQ(value->currentValue().toInt(), 42);
    EXPECT_EQ(gauge->text(QAccessible::Value), "42%");
    form.Button2->click();
    held.Release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.Idle(); }, testsupport::kSearchTimeoutMs));
}

} // namespace
