#include "ui/main_window.h"

#include <algorithm>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyleOptionGroupBox>
#include <QTabWidget>

#include "intake/conf_ini.h"
#include "ui/about_window.h"
#include "ui/artwork.h"
#include "ui/chart_window.h"
#include "ui/field_names.h"
#include "ui/fonts.h"
#include "ui/house_palette.h"
#include "ui/layout_fit.h"
#include "ui/limits_view.h"
#include "ui/list_sync.h"
#include "ui/main_window_archive.h"
#include "ui/recent_runs.h"
#include "ui/startup_paths.h"
#include "ui/status_line.h"
#include "ui/store_controller.h"
#include "ui/stretch.h"
#include "ui/trend_chart.h"
#include "ui/twips.h"
#include "ui/ui_seam.h"
#include "ui/user_settings.h"
#include "ui/window_place.h"

namespace orlisk::ui {

namespace {

// Room for the window manager's title bar and borders, which are not known
// before the window is shown.
const QMargins kFrameGuess(4, 32, 4, 4);

QString objName(const char* base, int index) {
    return QStringLiteral("%1_%2").arg(QLatin1String(base)).arg(index);
}

// The selected field's value box is outlined in the selection's colour: its
// background stays free for the limit levels, and no yellow or red outline
// can be taken for one.
class SelectionOutline : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const int w = std::max(2, fontMetrics().height() / 8);
        p.setPen(QPen(houseColours().highlight, w, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(rect()).adjusted(w / 2.0, w / 2.0, -w / 2.0, -w / 2.0));
    }
};

// A page of the tab control whose controls are placed relative to the tab
// control itself, tab row included, wherever the style puts the page.
class TabPage : public QWidget {
public:
    // firstTop: where the topmost control of the page stands, from the tab's top.
    TabPage(QTabWidget* tabs, int firstTop)
        : QWidget(tabs), tabs_(tabs), canvas_(new QWidget(this)), firstTop_(firstTop) {}
    QWidget* canvas() const { return canvas_; }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }
    void showEvent(QShowEvent*) override { place(); }

private:
    // The canvas is laid out from the tab's top, over the tab bar, as the
    // layout was drawn; where the style's tab bar is taller than the layout
    // allowed for (a larger DPI on a small screen), the page's content moves
    // down below it rather than have the frames' captions cut off.
    void place() {
        const QPoint at = mapTo(tabs_, QPoint(0, 0));
        const int down = std::max(0, at.y() + 1 - firstTop_);
        canvas_->setGeometry(QRect(-at + QPoint(0, down), tabs_->size()));
    }
    QTabWidget* tabs_;
    QWidget* canvas_;
    int firstTop_;
};

// The record scroll bar. An arrow or a click in the track moves one record;
// Page Up and Page Down move ten, Home and End go to the ends.
class RecordScrollBar : public QScrollBar {
public:
    using QScrollBar::QScrollBar;

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_PageUp || e->key() == Qt::Key_PageDown) {
            setValue(value() + (e->key() == Qt::Key_PageDown ? kPage : -kPage));
            e->accept();
            return;
        }
        QScrollBar::keyPressEvent(e);
    }

private:
    static constexpr int kPage = 10;
};

template <class Control>
Control* place(QWidget* parent, const char* name, const QRect& where) {
    auto* c = new Control(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setGeometry(where);
    return c;
}

// The captions were laid out for a narrower font than most systems have: a
// caption may take the room up to its value box, and one still too long is
// set a little tighter rather than cut.
void fitCaption(QRadioButton* option, QRect r, int rightLimit) {
    const int need = option->sizeHint().width();
    r.setWidth(std::clamp(need, r.width(), rightLimit - r.left()));
    if (need > r.width()) {
        const int text = option->fontMetrics().horizontalAdvance(option->text());
        QFont f = option->font();
        f.setLetterSpacing(QFont::PercentageSpacing,
                           std::max(90.0, 100.0 * (text - (need - r.width())) / text));
        option->setFont(f);
    }
    option->setGeometry(r);
}

}  // namespace

MainWindow::MainWindow(AppState& state, UiSeam& seam, WindowOptions options, QWidget* parent)
    : QMainWindow(parent), state_(state), seam_(seam), fmt_{decimalSeparatorFromEnvironment()} {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Orlisk Telemetry Beacon Decoder"));
    setWindowIcon(programIcon());
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setFont(sansFont(8.25));
    // The program's own palettes, light or dark as chosen (the desktop's
    // scheme at first), complete, so every window of the program takes the
    // same colours whatever the desktop's theme.
    useTheme(loadThemeChoice(*openUserSettings(options.settingsFile)));

    // The catalogue first: the field grid takes its captions and units from it.
    initCatalogue(state_);
    store_ = new StoreController(*this);
    buildMenus();
    new ArchiveMenu(*this, seam_);  // File > Open archive..., Merge repeated frames
    fitToScreen();
    buildControls();
    startUp(options);
    buildChartControls(options);
    buildSharing(options);
    limitsView_ = new LimitsView(
        *this, options.configDir.isEmpty() ? QCoreApplication::applicationDirPath() : options.configDir,
        QFile::decodeName(QByteArray::fromStdString(userConfigDir())), options.settingsFile);
    buildThemeMenu(options.settingsFile);

    // The laid-out size is the default and the least; the chart and the
    // lists take what the window grows by (see buildControls).
    adjustSize();
    setMinimumSize(size());
    if (const QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
    placeAsRemembered(options.settingsFile);
}

MainWindow::~MainWindow() {
    delete about_.data();
}

// The window keeps its twips layout; only the factor shrinks, and the fonts
// with it, where the window would not fit the screen, and the fonts shrink
// further where the system's sans-serif is wider than the layout's.
void MainWindow::fitToScreen() {
    twips_ = Twips::fitting(screen(), QSize(10530, 10170),
                            QSize(kFrameGuess.left() + kFrameGuess.right(),
                                  menuBar()->sizeHint().height() + kFrameGuess.top() + kFrameGuess.bottom()));
    // Every font follows the layout when it shrinks; those of the field grid,
    // the counter and the time may have to be smaller still to fit.
    const double screenScale = twips_.scaleAgainst(Twips::forScreen(screen()).pixelsPerTwip() * 1440.0);
    delete optionStyle_;
    optionStyle_ = rowFittedStyle(static_cast<int>(240 * twips_.pixelsPerTwip()), this);
    fontScale_ = std::min(screenScale, fitFontScale(textRooms(twips_), fmt_, optionStyle_));
    setFont(sans(8.25));
}

QFont MainWindow::sans(qreal points, bool bold) const {
    return sansFont(points * fontScale_, bold);
}

void MainWindow::buildMenus() {
    QMenuBar* bar = menuBar();
    bar->setNativeMenuBar(false);
    QMenu* file = bar->addMenu(QStringLiteral("File"));
    file->setObjectName(QStringLiteral("MnuFile"));
    openKissAction_ = file->addAction(QStringLiteral("Open Kissfile"));
    openKissAction_->setObjectName(QStringLiteral("MenuFileOpen"));
    openSatnogsAction_ = file->addAction(QStringLiteral("Open SatNOGS CSV"));
    openSatnogsAction_->setObjectName(QStringLiteral("MnuOpenServerlog"));
    QAction* exit = file->addAction(QStringLiteral("Exit"));
    exit->setObjectName(QStringLiteral("MenuFileExit"));
    buildLiveMenu(file, exit);

    QMenu* tlm = bar->addMenu(QStringLiteral("TLM File"));
    tlm->setObjectName(QStringLiteral("MnuSettings"));
    QAction* csv = tlm->addAction(QStringLiteral("Write CSV File"));
    csv->setObjectName(QStringLiteral("WriteCSVFile"));
    QAction* report = tlm->addAction(QStringLiteral("Write TLM File"));
    report->setObjectName(QStringLiteral("WriteTLMFile"));
    // Where the input's folder cannot be written, the same files anywhere.
    QAction* csvAs = tlm->addAction(QStringLiteral("Save CSV As..."));
    csvAs->setObjectName(QStringLiteral("SaveCSVAs"));
    QAction* reportAs = tlm->addAction(QStringLiteral("Save TLM Report As..."));
    reportAs->setObjectName(QStringLiteral("SaveTLMAs"));

    // "Info" is a command of its own, not a menu.
    QAction* info = bar->addAction(QStringLiteral("Info"));
    info->setObjectName(QStringLiteral("MnuInfo"));

    store_->addStartItem(openKissAction_);
    store_->addStartItem(openSatnogsAction_);
    connect(openKissAction_, &QAction::triggered, this, [this] { runLoad(LoadKind::KissLog); });
    connect(openSatnogsAction_, &QAction::triggered, this, [this] { runLoad(LoadKind::SatnogsCsv); });
    connect(exit, &QAction::triggered, this, &MainWindow::exitProgram);
    connect(csv, &QAction::triggered, this, &MainWindow::onWriteCsvFile);
    connect(report, &QAction::triggered, this, &MainWindow::onWriteTlmFile);
    connect(csvAs, &QAction::triggered, this, &MainWindow::onSaveCsvAs);
    connect(reportAs, &QAction::triggered, this, &MainWindow::onSaveTlmAs);
    connect(info, &QAction::triggered, this, &MainWindow::showAbout);
}

void MainWindow::buildControls() {
    const Twips& tw = twips_;
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setMinimumSize(tw.size(10530, 10170));
    client->resize(client->minimumSize());
    client->setAutoFillBackground(true);
    setCentralWidget(client);

    fieldTabs_ = new QTabWidget(client);
    fieldTabs_->setObjectName(QStringLiteral("SSTab1"));
    fieldTabs_->setGeometry(tw.rect(120, 120, 10335, 5295));
    std::array<QWidget*, 3> pages{};
    const std::array<QString, 3> captions{QStringLiteral("Orlisk Status"), QStringLiteral("EPS/ADCS"),
                                          QStringLiteral("Mask/Telemetry")};
    for (int i = 0; i < 3; ++i) {
        auto* page = new TabPage(fieldTabs_, tw(360));
        page->setObjectName(QStringLiteral("SSTab1_page%1").arg(i));
        fieldTabs_->addTab(page, captions[static_cast<std::size_t>(i)]);
        pages[static_cast<std::size_t>(i)] = page->canvas();
    }

    // The layout gives the tab row 360 twips, the page's frame included.
    fitTabBar(fieldTabs_->tabBar(), tw(360) - 3, this);

    auto frame = [&](QWidget* parent, const char* name, const QString& title, const QRect& r) {
        auto* f = place<QGroupBox>(parent, name, r);
        f->setTitle(title);
        return f;
    };
    QGroupBox* frame3 = frame(pages[0], "Frame3", QStringLiteral("Status"), tw.rect(120, 360, 10095, 4815));
    QGroupBox* frame2 = frame(pages[1], "Frame2", QStringLiteral("EPS"), tw.rect(120, 360, 10095, 1335));
    QGroupBox* frame4 = frame(pages[1], "Frame4", QStringLiteral("ADCS"), tw.rect(120, 1800, 10095, 2775));
    frame3->setFont(sans(8.25, true));
    fieldOptionGroup_ = new QButtonGroup(this);
    fieldOptionGroup_->setExclusive(true);
    buildFieldGrid(frame3, kStatusFields, 360);
    buildFieldGrid(frame2, kEpsFields, 240);
    buildFieldGrid(frame4, kAdcsFields, 240);
    connect(fieldOptionGroup_, &QButtonGroup::idClicked, this, &MainWindow::selectField);

    timeLabel_ = place<QLabel>(pages[1], "Label3", tw.rect(3720, 4680, 2895, 255));
    timeLabel_->setFont(sans(8.25, true));
    routeLabel_ = place<QLabel>(pages[1], "Label1", tw.rect(8400, 4680, 1695, 255));
    routeLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Route and mask may take the free room beside them: the route's call
    // signs leftwards up to the time, the mask rightwards to the tab's edge.
    routeLabel_->setGeometry(
        routeLabel_->geometry().adjusted(tw(3720 + 2895 + 60) - routeLabel_->x(), 0, 0, 0));

    place<QLabel>(pages[2], "Label5", tw.rect(240, 480, 495, 255))->setText(QStringLiteral("mask:"));
    maskLabel_ = place<QLabel>(pages[2], "Label4", tw.rect(960, 480, 3495, 255));
    maskLabel_->setFont(sans(8.25, true));
    maskLabel_->setGeometry(maskLabel_->geometry().adjusted(0, 0, tw(10215) - tw(960 + 3495), 0));
    idListLeft_ = place<QListWidget>(pages[2], "List1", tw.rect(120, 840, 855, 4155));
    idListRight_ = place<QListWidget>(pages[2], "List2", tw.rect(960, 840, 9255, 4155));
    for (QListWidget* l : {idListLeft_, idListRight_}) {
        l->setFont(monoFont(8.25));
        l->setUniformItemSizes(true);
    }
    scrollTogether(idListLeft_, idListRight_);
    selectionList_ = new QListWidget(client);
    selectionList_->setObjectName(QStringLiteral("List3"));
    selectionList_->hide();
    fieldTabs_->setCurrentIndex(1);

    chartFrame_ = frame(client, "Frame1", QString(), tw.rect(120, 5520, 10335, 4095));
    chartFrame_->setFont(sans(9.75, true));
    chart_ = new TrendChart(chartFrame_);
    chart_->setObjectName(QStringLiteral("MSChart1"));
    {
        // Below the frame's title, whose font may be taller than the title row.
        QRect r = tw.rect(120, 240, 10095, 3735);
        r.setTop(std::max(r.top(), QFontMetrics(chartFrame_->font()).height() + 1));
        chart_->setGeometry(r);
    }
    chart_->setToolTip(QStringLiteral("graphical value"));
    chart_->setFont(sans(8.25));
    chart_->setNumberFormat(fmt_);
    barLineSwitch_ = new QCheckBox(QStringLiteral("B"), chartFrame_);
    barLineSwitch_->setObjectName(QStringLiteral("Check1"));
    barLineSwitch_->setFont(sans(8.25));
    {
        // Its right edge stays on the chart's; a wider indicator grows it leftwards.
        QRect r = tw.rect(9840, 3720, 375, 255);
        r.setLeft(std::min(r.left(), r.right() - barLineSwitch_->sizeHint().width()));
        barLineSwitch_->setGeometry(r);
        // The switch stands in the chart's corner: keep the plot clear of it.
        chart_->axisRect()->setMinimumMargins(QMargins(0, 0, r.width() + 6, 0));
    }
    barLineSwitch_->setChecked(true);
    barLineSwitch_->setAutoFillBackground(true);
    barLineSwitch_->raise();
    connect(barLineSwitch_, &QCheckBox::clicked, this, [this] { drawTrendChart(selectedField_); });

    screenshotButton_ = new QPushButton(QStringLiteral("S"), client);
    screenshotButton_->setObjectName(QStringLiteral("Command1"));
    screenshotButton_->setGeometry(tw.rect(120, 9720, 495, 315));
    connect(screenshotButton_, &QPushButton::clicked, this, &MainWindow::onScreenshot);

    statusLine_ = new StatusLine(client);
    statusLine_->setObjectName(QStringLiteral("Text4"));
    statusLine_->setGeometry(tw.rect(720, 9720, 6855, 285));
    recordCounter_ = new QLineEdit(client);
    recordCounter_->setObjectName(QStringLiteral("Text2"));
    {
        // "#20000 / 20000" shows whole: the counter grows left, towards the
        // status line, keeping its right edge by the scroll bar.
        QRect r = tw.rect(8040, 9720, 975, 285);
        const int need =
            recordCounter_->fontMetrics().horizontalAdvance(kWidestCounter) + lineEditExtra(false);
        if (need > r.width()) r.setLeft(std::max(r.right() + 1 - need, statusLine_->geometry().right() + 2));
        recordCounter_->setGeometry(r);
    }
    recordCounter_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (QLineEdit* t : {static_cast<QLineEdit*>(statusLine_), recordCounter_}) {
        t->setReadOnly(true);
        t->setFrame(false);
    }
    selectionOutline_ = new SelectionOutline(client);
    selectionOutline_->setObjectName(QStringLiteral("SelectionOutline"));
    selectionOutline_->setAttribute(Qt::WA_TransparentForMouseEvents);
    selectionOutline_->hide();
    followTheme(this,
                [this, frames = std::array<QGroupBox*, 3>{frame3, frame2, frame4}] { paintColours(frames); });

    recordScrollBar_ = new RecordScrollBar(Qt::Horizontal, client);
    recordScrollBar_->setObjectName(QStringLiteral("HScroll1"));
    recordScrollBar_->setGeometry(tw.rect(9120, 9720, 1335, 375));
    recordScrollBar_->setRange(1, 1);
    recordScrollBar_->setValue(1);
    recordScrollBar_->setSingleStep(1);
    recordScrollBar_->setPageStep(1);
    // A drag is taken when the thumb is let go, not while it moves.
    recordScrollBar_->setTracking(false);
    recordScrollBar_->setFocusPolicy(Qt::StrongFocus);
    // Left goes back a record and Right forward, as the arrows point.
    recordScrollBar_->setInvertedControls(false);
    connect(recordScrollBar_, &QScrollBar::valueChanged, this, &MainWindow::onRecordScrollChange);

    // A larger window: the tabs widen (their field grids stay where they
    // are, the ID lists widen), the chart takes the rest of the room, and
    // the bottom row keeps to the bottom edge with the status line widening.
    pinToParent(fieldTabs_, Pin::Right);
    pinToParent(idListRight_, Pin::Right, fieldTabs_->size());
    pinToParent(maskLabel_, Pin::Right, fieldTabs_->size());
    pinToParent(chartFrame_, Pin::Right | Pin::Bottom);
    pinToParent(chart_, Pin::Right | Pin::Bottom);
    pinToParent(barLineSwitch_, Pin::MoveRight | Pin::MoveDown);
    pinToParent(screenshotButton_, Pin::MoveDown);
    pinToParent(statusLine_, kStatusPins);
    for (QWidget* w : std::initializer_list<QWidget*>{recordCounter_, recordScrollBar_})
        pinToParent(w, Pin::MoveRight | Pin::MoveDown);
}

void MainWindow::buildFieldGrid(QGroupBox* frame, FieldRange fields, int firstRowTop) {
    const Twips& tw = twips_;
    const QFont font = sans(8.25);
    // Where the frame's caption is taller than the layout allowed for (the
    // fonts shrink less than the layout on a small screen), the rows move
    // down below it as far as the room under the last row allows, so that
    // no indicator runs into the caption or the frame's line under it.
    const int down = [&] {
        QStyleOptionGroupBox opt;
        opt.initFrom(frame);
        opt.text = frame->title();
        opt.lineWidth = 1;
        opt.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        const int captionBottom =
            frame->style()
                ->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, frame)
                .bottom();
        const QRect first = tw.rect(120, firstRowTop, 1815, 255);
        const int indicator = optionStyle_->pixelMetric(QStyle::PM_ExclusiveIndicatorHeight);
        const int lastBottom = tw(firstRowTop + 240 * ((fields.last - fields.first) / 3) + 285);
        return std::clamp(captionBottom + 1 - (first.top() + (first.height() - indicator) / 2), 0,
                          std::max(0, frame->height() - 2 - lastBottom));
    }();
    for (int i = fields.first; i <= fields.last; ++i) {
        const int n = i - fields.first;
        const int top = firstRowTop + 240 * (n / 3);
        const int dx = 3360 * (n % 3);
        const auto idx = static_cast<std::size_t>(i);

        auto* option = new QRadioButton(QString::fromLatin1(state_.catalogue.caption(i)), frame);
        option->setObjectName(objName("Option1", i));
        option->setStyle(optionStyle_);
        option->setFont(font);
        fitCaption(option, tw.rect(120 + dx, top, 1815, 255).translated(0, down), tw(2040 + dx) - 1);
        fieldOptionGroup_->addButton(option, i);

        auto* box = new QLineEdit(frame);
        box->setObjectName(objName("Text1", i));
        box->setGeometry(tw.rect(2040 + dx, top, 735, 285).translated(0, down));
        box->setReadOnly(true);
        boxColour_[idx] = BoxColour::Start;

        auto* unit = new QLabel(QString::fromLatin1(state_.catalogue.unit(i)), frame);
        unit->setObjectName(objName("Label2", i));
        QRect r = tw.rect(2880 + dx, top, i == 76 || i == 77 ? 495 : 375, 255).translated(0, down);
        unit->setFont(font);
        // A unit wider than its place keeps its last letters, up to the frame's edge.
        const int need = unit->fontMetrics().horizontalAdvance(unit->text()) + 2;
        if (need > r.width()) r.setWidth(std::min(need, frame->width() - r.left()));
        unit->setGeometry(r);

        box->setFont(font);
        fieldOptions_[idx] = option;
        valueBoxes_[idx] = box;
        unitLabels_[idx] = unit;
    }
}

void MainWindow::startUp(const WindowOptions& options) {
    const QString exeDir = QCoreApplication::applicationDirPath();
    const QString confDir = options.configDir.isEmpty() ? exeDir : options.configDir;
    const ConfRead conf =
        readConfSettings(confIniCandidates(QFile::encodeName(confDir).toStdString(), userConfigDir()));
    // Said as orlisk-cli says it; a limits file's faults, said later, come first.
    if (!conf.notices.empty()) setStatusText(QString::fromLocal8Bit(conf.notices.front().c_str()));
    const QString pictures = userPicturesDir();
    const std::string byDefault = QFile::encodeName(defaultImageDir(exeDir, pictures)).toStdString();
    const ConfIni ini = windowConf(conf.settings, byDefault);
    imagePath_ = ini.imagePath;
    // A pictures folder the user has not got yet is made with the first screenshot.
    if (imagePath_ == byDefault && !pictures.isEmpty() &&
        QFile::encodeName(pictures + "/").toStdString() == byDefault)
        picturesOnDemand_ = pictures;
    screenshotButton_->setVisible(ini.screenshotButton);
}

void MainWindow::showAbout() {
    if (about_ == nullptr) {
        // A window of its own: closing the main window leaves it open.
        about_ = new AboutWindow();
        if (const QScreen* s = screen())
            about_->move(s->availableGeometry().center() - about_->rect().center());
    }
    about_->show();
    about_->raise();
    about_->activateWindow();
}

void MainWindow::exitProgram() {
    QApplication::closeAllWindows();
    QCoreApplication::quit();
}

void MainWindow::placeAsRemembered(const QString& settingsFile) {
    settingsFile_ = settingsFile;
    const std::optional<WindowPlace> place = loadWindowPlace(*openUserSettings(settingsFile));
    if (!place) return;
    QList<QRect> areas;
    for (const QScreen* s : QGuiApplication::screens()) areas << s->availableGeometry();
    QRect r = placeOnScreen(place->normal, areas, minimumSize());
    // The title bar above it on the screen as well, where there is room for it.
    for (const QRect& a : areas)
        if (a.contains(r.topLeft()))
            r.moveTop(std::max(r.top(), std::min(a.top() + kFrameGuess.top(), a.bottom() + 1 - r.height())));
    setGeometry(r);
    if (place->maximized) setWindowState(windowState() | Qt::WindowMaximized);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // A run letting events run ends after the file it is reading.
    closing_ = true;
    const bool maximized = isMaximized();
    const QRect normal = maximized && normalGeometry().isValid() ? normalGeometry() : geometry();
    saveWindowPlace(*openUserSettings(settingsFile_), {normal, maximized});
    QMainWindow::closeEvent(event);
}

QString MainWindow::currentInputPath() const {
    return QFile::decodeName(QByteArray::fromStdString(state_.load.currentInputPath));
}

void MainWindow::setStatusText(const QString& text) {
    statusLine_->setStatus(text);
}

void MainWindow::setStatusText(const QString& path, const QString& outcome) {
    statusLine_->setStatus(path + outcome, outcome.size());
}

QString MainWindow::statusText() const {
    return statusLine_->fullText();
}

void MainWindow::paintColours(const std::array<QGroupBox*, 3>& frames) {
    const HouseColours& c = houseColours();
    // The frames' titles grey; their captions and units, which would take
    // the grey from them, in the text's colour.
    for (QGroupBox* f : frames) setTextColour(f, c.secondaryText);
    for (int i = 0; i < kShownFieldCount; ++i) {
        setTextColour(fieldOptions_[static_cast<std::size_t>(i)], c.text);
        setTextColour(unitLabels_[static_cast<std::size_t>(i)], c.text);
    }
    setTextColour(routeLabel_, c.accentText);
    for (QLineEdit* t : {static_cast<QLineEdit*>(statusLine_), recordCounter_}) {
        QPalette p = t->palette();
        p.setColor(QPalette::Base, c.form);
        t->setPalette(p);
    }
    setTextColour(statusLine_, c.secondaryText);
    setTextColour(recordCounter_, c.text);
    // Value boxes: one palette per highlight state, shared by all boxes.
    for (std::size_t i = 0; i < boxPalettes_.size(); ++i) {
        QPalette p = palette();
        p.setColor(QPalette::WindowText, c.text);
        p.setColor(QPalette::Text, c.text);
        p.setColor(QPalette::Base, i == 0 ? c.form : i == 1 ? c.field : c.selectedBox);
        boxPalettes_[i] = p;
    }
    for (int i = 0; i < kShownFieldCount; ++i) paintBox(i);
    selectionOutline_->update();
}

void MainWindow::paintBox(int field) {
    const QPalette& p = boxPalettes_[static_cast<std::size_t>(boxColour_[static_cast<std::size_t>(field)])];
    valueBoxes_[static_cast<std::size_t>(field)]->setPalette(
        limitsView_ != nullptr ? limitsView_->tint(field, p) : p);
}

void MainWindow::setBoxColour(int field, BoxColour colour) {
    const auto idx = static_cast<std::size_t>(field);
    if (boxColour_[idx] == colour) return;
    boxColour_[idx] = colour;
    paintBox(field);
    if (colour == BoxColour::Selected) {
        QLineEdit* box = valueBoxes_[idx];
        selectionOutline_->setParent(box->parentWidget());
        selectionOutline_->setGeometry(box->geometry());
        selectionOutline_->raise();
        selectionOutline_->show();
    }
}

void MainWindow::selectField(int field) {
    if (field < 0 || field >= kShownFieldCount) return;
    selectedField_ = field;
    const FieldEntry& entry = state_.catalogue.field(field);
    QString title = QString::fromLatin1(entry.caption);
    if (!entry.unit.empty()) title += QStringLiteral(" (%1)").arg(QString::fromLatin1(entry.unit));
    chartFrame_->setTitle(title);
    // The frame stands beside the field's own button; a picture of the chart
    // goes elsewhere and needs the name that tells shared captions apart.
    chart_->setTitle(fieldTitle(field));

    // One selection over all three frames: no other button stays on.
    QAbstractButton* on = fieldOptionGroup_->checkedButton();
    if (on != nullptr && on != fieldOptions_[static_cast<std::size_t>(field)]) {
        fieldOptionGroup_->setExclusive(false);
        on->setChecked(false);
        fieldOptionGroup_->setExclusive(true);
    }
    for (int i = 0; i < kShownFieldCount; ++i)
        setBoxColour(i, i == field ? BoxColour::Selected : BoxColour::Plain);
    refreshFieldView();
    drawTrendChart(field);
}

void MainWindow::selectLoadedField() {
    // The program's own selections leave no button checked; the operator's
    // choice is kept across loads as the time axis is.
    constexpr int kFirstField = 3;
    const int field = fieldOptionGroup_->checkedButton() != nullptr ? selectedField_ : kFirstField;
    selectField(field);
    optionButton(field)->setChecked(true);
}

void MainWindow::refreshFieldView() {
    const int position = recordScrollBar_->value();
    if (position < 1 || position > RecordStore::kCapacity) return;
    // A position past the records (an empty store) shows a blank record.
    static const BeaconRecord kBlank;
    const BeaconRecord& record =
        position <= state_.store.recordCount() ? state_.store.record(position) : kBlank;
    for (int i = 0; i < kShownFieldCount; ++i)
        valueBoxes_[static_cast<std::size_t>(i)]->setText(
            QString::fromLatin1(valueText(i, record.values[static_cast<std::size_t>(i)], fmt_)));
    routeLabel_->setText(QString::fromLatin1(record.route));
    timeLabel_->setText(QString::fromLatin1(record.time));
    maskLabel_->setText(QString::fromLatin1(record.mask));
    if (limitsView_ != nullptr)
        limitsView_->showRecord(position <= state_.store.recordCount() ? &record : nullptr);
}

void MainWindow::onRecordScrollChange() {
    const int maximum = state_.store.recordCount();
    {
        // The scroll bar cannot hold a maximum below its minimum of 1; an
        // empty store keeps it at 1 and the check below stops there.
        const QSignalBlocker quiet(recordScrollBar_);
        recordScrollBar_->setRange(1, std::max(maximum, 1));
    }
    const int position = recordScrollBar_->value();
    if (position > maximum) return;
    recordCounter_->setText(QStringLiteral("#%1 / %2").arg(position).arg(maximum));
    refreshFieldView();
    markRecordOnCharts();
}

void MainWindow::drawTrendChart(int field) {
    chart_->drawTrendChart(state_.store, field, barLineSwitch_->isChecked());
    afterTrendChartDrawn();
}

QStringList MainWindow::selectionList() const {
    QStringList out;
    for (int i = 0; i < selectionList_->count(); ++i) out << selectionList_->item(i)->text();
    return out;
}

void MainWindow::clearValueBoxes() {
    for (QLineEdit* box : valueBoxes_) box->clear();
}

}  // namespace orlisk::ui
