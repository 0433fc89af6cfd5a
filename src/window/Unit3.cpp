#include "window/Unit3.h"

#include "platform/text/NumberFormat.h"
#include "platform/widgets/TDirectoryListBox.h"
#include "platform/widgets/TGauge.h"
#include "platform/widgets/TListView.h"
#include "platform/widgets/TTimer.h"
#include "results/ResultModel.h"
#include "window/FolderListTexts.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTableView>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <utility>

TForm3* Form3 = nullptr;

namespace {

constexpr int kClientWidth = 700;
constexpr int kClientHeight = 382;
constexpr int kBusyTimerInterval = 1;       // ms; the timer raises it to its minimum
constexpr int kFontPixelHeight = 11;        // 8 points at 96 dpi, the size the layout is made for
constexpr int kSmallestFontPixelHeight = 9; // below this, text is hard to read
constexpr int kNameColumnWidth = 140;
constexpr int kFolderColumnWidth = 230;
constexpr int kSizeColumnWidth = 100;

// Tahoma where it is installed, else the desktop's sans-serif, at the size
// the fixed layout was drawn for.
QFont WindowFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    const QString tahoma = QStringLiteral("Tahoma");
    if (QFontDatabase::families().contains(tahoma, Qt::CaseInsensitive)) {
        font.setFamily(tahoma);
    } else {
        font.setStyleHint(QFont::SansSerif);
    }
    font.setPixelSize(kFontPixelHeight);
    return font;
}

// A screen reader meets the form as the program's window.
QAccessibleInterface* FormInterface(const QString& className, QObject* object) {
    if (className == QLatin1String(TForm3::staticMetaObject.className()) && object)
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    return nullptr;
}

} // namespace

TForm3::TForm3(QWidget* parent, const platform::DriveSources& drives)
    : QWidget(parent), results_(new ResultModel(this)), applyTimer_(new QTimer(this)) {
    CreateControls(drives);
    FormCreate();
}

TForm3::~TForm3() {
    // No worker may outlive the window it reports to.
    StopWorkers(std::chrono::hours(1));
    // The list outlives this part of the window while the base class tears
    // the controls down: it must not call back into a half-destroyed form.
    ListView1->OnGetImageIndex = nullptr;
    ListView1->OnCustomDrawSubItem = nullptr;
}

void TForm3::CreateControls(const platform::DriveSources& drives) {
    setWindowTitle(QStringLiteral("Buscador de archivos. (ByQuirt)"));
    resize(kClientWidth, kClientHeight);
    setFont(WindowFont());
    // The window's background is the button face, as dialogs are drawn.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));
    setPalette(pal);
    setAutoFillBackground(true);

    // Controls are made in tab order, which is the order Tab visits them:
    // "Buscar", the folder controls, the mask, "Detener busqueda", the list,
    // the view choices, then the size filter.
    Button1 = new QPushButton(QStringLiteral("Buscar"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(176, 8, 75, 25);

    DriveComboBox1 = new platform::TDriveComboBox(drives, this);
    DriveComboBox1->setObjectName(QStringLiteral("DriveComboBox1"));
    DriveComboBox1->setGeometry(8, 8, 145, 19);

    DirectoryListBox1 = new platform::TDirectoryListBox(drives, FolderListWaitingTexts(), this);
    DirectoryListBox1->setObjectName(QStringLiteral("DirectoryListBox1"));
    DirectoryListBox1->setGeometry(8, 33, 145, 200);

    Edit1 = new QLineEdit(QStringLiteral("*.*"), this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(8, 248, 145, 21);

    Button2 = new QPushButton(QStringLiteral("Detener busqueda"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(563, 8, 129, 25);
    Button2->setEnabled(false);

    ListView1 = new platform::TListView(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setGeometry(176, 39, 516, 278);
    ListView1->SetModel(results_);
    ListView1->SetColumnWidth(ResultModel::NameColumn, kNameColumnWidth);
    ListView1->SetColumnWidth(ResultModel::FolderColumn, kFolderColumnWidth);
    ListView1->SetColumnWidth(ResultModel::SizeColumn, kSizeColumnWidth);
    ListView1->SetHeaderAccessiblePrefix(QStringLiteral("Ordenar por columna: "));
    ListView1->OnGetImageIndex = [this](int row) { return lvwFilesGetImageIndex(row); };
    ListView1->OnCustomDrawSubItem = [this](int row, int subItem, unsigned state,
                                            platform::TCustomDrawCanvas& canvas) {
        ListView1CustomDrawSubItem(row, subItem, state, canvas);
    };

    // One group: the window's, so exactly one of them is checked.
    RadioButton1 = new QRadioButton(QStringLiteral("Detalle"), this);
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    RadioButton1->setGeometry(257, 16, 64, 17);
    RadioButton1->setChecked(true);
    RadioButton2 = new QRadioButton(QStringLiteral("Lista"), this);
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    RadioButton2->setGeometry(327, 16, 66, 17);
    RadioButton3 = new QRadioButton(QStringLiteral("Iconos"), this);
    RadioButton3->setObjectName(QStringLiteral("RadioButton3"));
    RadioButton3->setGeometry(399, 16, 74, 17);

    GroupBox1 = new QGroupBox(QStringLiteral("Por tamaño"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(8, 304, 153, 65);
    // The frame line runs through the middle of the title, so the controls
    // placed near the box's top sit inside the frame, not on it.
    GroupBox1->setStyleSheet(QStringLiteral(
        "QGroupBox#GroupBox1 { border: 1px solid palette(mid); border-radius: 2px;"
        " margin-top: 6px; }"
        "QGroupBox#GroupBox1::title { subcontrol-origin: margin; left: 6px; padding: 0 2px; }"));
    CheckBox1 = new QCheckBox(QStringLiteral("Activar"), GroupBox1);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setGeometry(3, 13, 71, 25);
    Label3 = new QLabel(QStringLiteral("Mayor de Bytes"), GroupBox1);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->move(8, 40);
    Label3->adjustSize();
    Edit2 = new QLineEdit(GroupBox1);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setGeometry(89, 41, 59, 21);

    Label2 = new QLabel(QStringLiteral("Nº DE ARCHIVOS:"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->move(8, 275);
    Label2->adjustSize();
    Label1 = new QLabel(QStringLiteral("Label1"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(114, 275);
    Label1->adjustSize();

    Label4 = new QLabel(this);
    Label4->setObjectName(QStringLiteral("Label4"));
    Label4->move(176, 323);
    Label4->hide();
    // Labels show their text as it is: a folder named "<b>x</b>" is not markup.
    for (QLabel* label : {Label1, Label2, Label3, Label4})
        label->setTextFormat(Qt::PlainText);

    Gauge1 = new platform::TGauge(this);
    Gauge1->setObjectName(QStringLiteral("Gauge1"));
    Gauge1->setGeometry(176, 351, 516, 20);
    Gauge1->SetForeColor(Qt::red);
    Gauge1->hide();
    CreateSlowStrip();

    Timer1 = new platform::TTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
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
    connect(DriveComboBox1, &platform::TDriveComboBox::Change, this,
            [this] { DriveComboBox1Change(); });
    connect(RadioButton1, &QRadioButton::clicked, this, [this] { RadioButton1Click(); });
    connect(RadioButton2, &QRadioButton::clicked, this, [this] { RadioButton2Click(); });
    connect(RadioButton3, &QRadioButton::clicked, this, [this] { RadioButton3Click(); });
    connect(ListView1, &platform::TListView::ColumnClick, this,
            [this](int column) { ListView1ColumnClick(column); });
    connect(ListView1, &platform::TListView::DblClick, this, [this] { ListView1DblClick(); });
    connect(ListView1, &platform::TListView::KeyDown, this,
            [this](int key, Qt::KeyboardModifiers modifiers) { ListView1KeyDown(key, modifiers); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(Timer1, &platform::TTimer::Timer, this, [this] { Timer1Timer(); });
    connect(applyTimer_, &QTimer::timeout, this, [this] { ApplyPendingActions(); });
    // Connected once, queued: a worker only emits, and the call never runs
    // after the window is gone.
    connect(
        this, &TForm3::WorkerFinished, this, [this] { ApplyPendingActions(); },
        Qt::QueuedConnection);

    FitFontToLayout();
    SetUpKeyboardAndNames();
}

void TForm3::SetUpKeyboardAndNames() {
    // The launcher's icon: the desktop's theme may draw its own, else ours.
    QIcon icon(QStringLiteral(":/icons/scalable/apps/" BUSCADOR_APP_ID ".svg"));
    icon.addFile(QStringLiteral(":/icons/48x48/apps/" BUSCADOR_APP_ID ".png"), QSize(48, 48));
    setWindowIcon(QIcon::fromTheme(QStringLiteral(BUSCADOR_APP_ID), icon));

    // Enter in either field starts a search, as a click on "Buscar" would.
    for (QLineEdit* field : {Edit1, Edit2})
        connect(field, &QLineEdit::returnPressed, this, [this] {
            if (Button1->isEnabled()) Button1->click();
        });
    // Enter on a row opens it, as a double-click does.
    connect(ListView1, &platform::TListView::ReturnPressed, this, [this] { ListView1DblClick(); });
    CreateRowMenu();

    // What a screen reader says for each control: the caption beside it, or
    // a name a person would use where the window shows none.
    static const bool installed = (QAccessible::installFactory(&FormInterface), true);
    (void)installed;
    DriveComboBox1->setAccessibleName(QStringLiteral("Unidad"));
    // On Linux a combo box is known by the label that names it, its own name
    // being its current text: the picker has no caption on show, so it gets
    // one only a screen reader sees.
    auto* driveLabel = new QLabel(QStringLiteral("Unidad"), this);
    driveLabel->setBuddy(DriveComboBox1);
    driveLabel->hide();
    DirectoryListBox1->setAccessibleName(QStringLiteral("Carpetas"));
    Edit1->setAccessibleName(QStringLiteral("Máscara de nombre"));
    // Without it the field would be named after its group, "Por tamaño".
    Label3->setBuddy(Edit2);
    Label2->setBuddy(Label1);
    NameCount();
    ListView1->SetAccessibleName(QStringLiteral("Archivos encontrados"));
    Gauge1->setAccessibleName(QStringLiteral("Búsqueda en curso"));
}

void TForm3::NameCount() {
    // The number alone means nothing when read out: it goes with its caption.
    const QString name = Label2->text() + QLatin1Char(' ') + Label1->text();
    if (Label1->accessibleName() != name) Label1->setAccessibleName(name);
}

void TForm3::FitFontToLayout() {
    // The places are fixed; a desktop font wider than the one they were
    // drawn for would hide the end of a caption under its neighbour. Such a
    // font is made a pixel smaller until every caption fits its room.
    struct Room {
        QWidget* control;
        int width;
    };
    const Room rooms[] = {
        {Label2, Label1->x() - Label2->x()},   {Label3, Edit2->x() - Label3->x()},
        {Button1, Button1->width()},           {Button2, Button2->width()},
        {RadioButton1, RadioButton1->width()}, {RadioButton2, RadioButton2->width()},
        {RadioButton3, RadioButton3->width()}, {CheckBox1, CheckBox1->width()},
    };
    QFont f = font();
    // A style sheet stops a widget and its children taking their parent's
    // font: hand it on.
    const auto setGroupFont = [this](const QFont& groupFont) {
        GroupBox1->setFont(groupFont);
        for (QWidget* child : GroupBox1->findChildren<QWidget*>())
            child->setFont(groupFont);
    };
    setGroupFont(f);
    for (;;) {
        const bool fits = std::all_of(std::begin(rooms), std::end(rooms), [](const Room& r) {
            return r.control->sizeHint().width() <= r.width;
        });
        if (fits || f.pixelSize() <= kSmallestFontPixelHeight) break;
        f.setPixelSize(f.pixelSize() - 1);
        setFont(f);
        setGroupFont(f);
    }
    for (QLabel* label : {Label1, Label2, Label3, Label4})
        label->adjustSize();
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

void TForm3::DriveComboBox1Change() {
    // The drive is looked at off this thread; the list moves when it answers.
    const unsigned asked = ++driveAsks_;
    DirectoryListBox1->SetDrive(DriveComboBox1->Drive(), [this, asked](int error) {
        // A later pick has its own answer coming.
        if (error == 0 || asked != driveAsks_) return;
        // A drive that cannot be entered (unmounted since the list was read,
        // or closed to this user): the list stays, and so does the picker.
        // Given up for another folder while it waited: the picker follows
        // the list again.
        if (error != ECANCELED) QApplication::beep();
        DriveComboBox1->SetDrive(DirectoryListBox1->Drive());
    });
}

void TForm3::OpenStartFolder(const std::string& folder, std::function<void(int error)> answered) {
    DirectoryListBox1->OpenFolder(folder, [this, answered = std::move(answered)](int error) {
        if (error == 0) DriveComboBox1->SetDrive(DirectoryListBox1->Drive());
        if (answered) answered(error);
    });
}

void TForm3::RadioButton1Click() {
    ListView1->SetViewStyle(platform::TViewStyle::vsReport);
}

void TForm3::RadioButton2Click() {
    ListView1->SetViewStyle(platform::TViewStyle::vsList);
}

void TForm3::RadioButton3Click() {
    ListView1->SetViewStyle(platform::TViewStyle::vsIcon);
}

void TForm3::closeEvent(QCloseEvent* event) {
    // Nothing may touch the window once it is gone: end every walk now.
    StopWorkers(std::chrono::milliseconds(0));
    event->accept();
}

void TForm3::keyPressEvent(QKeyEvent* event) {
    // Escape stops a search from anywhere in the window. It comes here only
    // when the control with the focus has no use for it (an open caption
    // editor, for one, takes its own).
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier &&
        Button2->isEnabled()) {
        Button2->click();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TForm3::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LocaleChange) {
        platform::LoadThousandSeparator();
        ListView1->update();
    }
    QWidget::changeEvent(event);
}
