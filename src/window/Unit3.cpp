#include "window/Unit3.h"

#include "platform/NumberFormat.h"
#include "platform/TDirectoryListBox.h"
#include "platform/TGauge.h"
#include "platform/TListView.h"
#include "platform/TTimer.h"
#include "results/ResultModel.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

TForm3* Form3 = nullptr;

namespace {

constexpr int kClientWidth = 700;
constexpr int kClientHeight = 382;
constexpr int kBusyTimerInterval = 1; // ms; the timer raises it to its minimum

} // namespace

TForm3::TForm3(QWidget* parent)
    : QWidget(parent), results_(new ResultModel(this)), applyTimer_(new QTimer(this)) {
    CreateControls();
    FormCreate();
}

TForm3::~TForm3() {
    // No worker may outlive the window it reports to.
    StopWorkers(std::chrono::hours(1));
}

void TForm3::CreateControls() {
    setWindowTitle(QStringLiteral("Buscador de archivos. (ByQuirt)"));
    resize(kClientWidth, kClientHeight);

    DirectoryListBox1 = new platform::TDirectoryListBox(this);
    DirectoryListBox1->setGeometry(8, 33, 145, 200);

    Edit1 = new QLineEdit(QStringLiteral("*.*"), this);
    Edit1->setGeometry(8, 248, 145, 21);

    Label2 = new QLabel(QStringLiteral("Nº DE ARCHIVOS:"), this);
    Label2->move(8, 275);
    Label2->adjustSize();
    Label1 = new QLabel(QStringLiteral("Label1"), this);
    Label1->move(114, 275);
    Label1->adjustSize();

    GroupBox1 = new QGroupBox(QStringLiteral("Por tamaño"), this);
    GroupBox1->setGeometry(8, 304, 153, 65);
    CheckBox1 = new QCheckBox(QStringLiteral("Activar"), GroupBox1);
    CheckBox1->setGeometry(3, 13, 71, 25);
    Label3 = new QLabel(QStringLiteral("Mayor de Bytes"), GroupBox1);
    Label3->move(8, 40);
    Label3->adjustSize();
    Edit2 = new QLineEdit(GroupBox1);
    Edit2->setGeometry(89, 41, 59, 21);

    Button1 = new QPushButton(QStringLiteral("Buscar"), this);
    Button1->setGeometry(176, 8, 75, 25);
    Button2 = new QPushButton(QStringLiteral("Detener busqueda"), this);
    Button2->setGeometry(563, 8, 129, 25);
    Button2->setEnabled(false);

    ListView1 = new platform::TListView(this);
    ListView1->setGeometry(176, 39, 516, 278);
    ListView1->SetModel(results_);

    Label4 = new QLabel(this);
    Label4->move(176, 323);
    Label4->hide();

    Gauge1 = new platform::TGauge(this);
    Gauge1->setGeometry(176, 351, 516, 20);
    Gauge1->SetForeColor(Qt::red);
    Gauge1->hide();

    Timer1 = new platform::TTimer(this);
    Timer1->SetInterval(kBusyTimerInterval);

    // The worker reads copies of these fields, never the widgets.
    fields_.SetMask(Edit1->text().toStdString());
    fields_.SetThreshold(Edit2->text().toStdString());
    fields_.SetFolder(DirectoryListBox1->Directory());
    connect(Edit1, &QLineEdit::textChanged, this,
            [this](const QString& text) { fields_.SetMask(text.toStdString()); });
    connect(Edit2, &QLineEdit::textChanged, this,
            [this](const QString& text) { fields_.SetThreshold(text.toStdString()); });
    connect(DirectoryListBox1, &platform::TDirectoryListBox::DirectoryChanged, this,
            [this] { fields_.SetFolder(DirectoryListBox1->Directory()); });

    connect(CheckBox1, &QCheckBox::clicked, this, [this] { CheckBox1Click(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(Timer1, &platform::TTimer::Timer, this, [this] { Timer1Timer(); });
    connect(applyTimer_, &QTimer::timeout, this, [this] { ApplyPendingActions(); });
}

void TForm3::FormCreate() {
    BusyTick.store(0);
    SizeFilterOn.store(false);
    // Every border icon but the maximise box.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
}

void TForm3::CheckBox1Click() {
    SizeFilterOn.store(CheckBox1->isChecked());
}

void TForm3::closeEvent(QCloseEvent* event) {
    // Nothing may touch the window once it is gone: end every walk now.
    StopWorkers(std::chrono::milliseconds(0));
    event->accept();
}

void TForm3::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LocaleChange) {
        platform::LoadThousandSeparator();
        ListView1->update();
    }
    QWidget::changeEvent(event);
}
