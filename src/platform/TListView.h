#pragma once

#include <QTreeView>
#include <QWidget>

class QAbstractItemModel;

namespace platform {

// The result list: views over one model of rows.
class TListView : public QWidget {
    Q_OBJECT
public:
    explicit TListView(QWidget* parent = nullptr);

    void SetModel(QAbstractItemModel* model);
    QAbstractItemModel* Model() const { return model_; }
    QTreeView* ReportView() const { return report_; }
    // Brings the last row into view; partly visible is enough.
    void ScrollToLastRow();

private:
    QAbstractItemModel* model_ = nullptr;
    QTreeView* report_;
};

} // namespace platform
