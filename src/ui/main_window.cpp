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
#include "ui/menu_actions.h"
#include "ui/recent_runs.h"
#include "ui/record_view.h"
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

template <class Control>
Control* place(QWidget* parent, const char* name, const QRect& where) {
    auto* c = new Control(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setGeometry(where);
    return c;
}

}  // namespace

MainWindow::MainWindow(AppState& state, UiSeam& seam, WindowOptions options, QWidget* parent)
    : QMainWindow(parent), state_(state), seam_(seam), fmt_{decimalSeparatorFromEnvironment()} {
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("Orlisk Telemetry Beacon Decoder"));
    setWindowIcon(programIcon());
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setFont(sansFont(8.25));
    // The program's own palettes, light or dark as chosen (the desktop's
    // scheme at first), complete, so every window of the program takes the
    // same colours whatever the desktop's theme.
    settings_ = std::make_unique<UserSettings>(options.settingsFile);
    useTheme(settings_->theme());

    // The store starts empty, with the catalogue the field grid takes its
    // captions and units from.
    store_ = new StoreController(state_, this);
    menus_ = std::make_unique<MenuActions>(*this);
    fitToScreen();
    buildControls();
    wireFills();
    wireMenus();
    startUp(options);
    buildChartControls();
    buildSharing(options);
    buildLimits(options);
    buildLive();
    // File > Open archive..., Merge repeated frames, Chart whole archive, Fetch.
    new ArchiveMenu({state_, *store_, *records_, *statusLine_, *menus_, *settings_, fmt_, *limitsView_, this},
                    seam_);
    buildThemeMenu();

    // The laid-out size is the default and the least; the chart and the
    // lists take what the window grows by (see buildControls).
    adjustSize();
    setMinimumSize(size());
    if (const QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
    placeAsRemembered();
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

void MainWindow::wireMenus() {
    const MenuActions& m = *menus_;
    store_->addStartItem(m.action(MenuId::OpenKissfile));
    store_->addStartItem(m.action(MenuId::OpenSatnogsCsv));
    connect(m.action(MenuId::OpenKissfile), &QAction::triggered, this,
            [this] { runLoad(LoadKind::KissLog); });
    connect(m.action(MenuId::OpenSatnogsCsv), &QAction::triggered, this,
            [this] { runLoad(LoadKind::SatnogsCsv); });
    connect(m.action(MenuId::Exit), &QAction::triggered, this, &MainWindow::exitProgram);
    connect(m.action(MenuId::WriteCsvFile), &QAction::triggered, this, &MainWindow::onWriteCsvFile);
    connect(m.action(MenuId::WriteTlmFile), &QAction::triggered, this, &MainWindow::onWriteTlmFile);
    connect(m.action(MenuId::SaveCsvAs), &QAction::triggered, this, &MainWindow::onSaveCsvAs);
    connect(m.action(MenuId::SaveTlmAs), &QAction::triggered, this, &MainWindow::onSaveTlmAs);
    connect(m.action(MenuId::Info), &QAction::triggered, this, &MainWindow::showAbout);
    buildLiveMenu();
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
    fieldTabs_->setObjectName(QStringLiteral("FieldTabs"));
    fieldTabs_->setGeometry(tw.rect(120, 120, 10335, 5295));
    std::array<QWidget*, 3> pages{};
    const std::array<QString, 3> captions{QStringLiteral("Orlisk Status"), QStringLiteral("EPS/ADCS"),
                                          QStringLiteral("Mask/Telemetry")};
    for (int i = 0; i < 3; ++i) {
        auto* page = new TabPage(fieldTabs_, tw(360));
        page->setObjectName(QStringLiteral("FieldTabs_page%1").arg(i));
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
    QGroupBox* statusFrame =
        frame(pages[0], "StatusFrame", QStringLiteral("Status"), tw.rect(120, 360, 10095, 4815));
    QGroupBox* epsFrame = frame(pages[1], "EpsFrame", QStringLiteral("EPS"), tw.rect(120, 360, 10095, 1335));
    QGroupBox* adcsFrame =
        frame(pages[1], "AdcsFrame", QStringLiteral("ADCS"), tw.rect(120, 1800, 10095, 2775));
    statusFrame->setFont(sans(8.25, true));
    records_ = new RecordView(state_, fmt_, this);
    const QFont gridFont = sans(8.25);
    records_->addFieldGrid(statusFrame, kStatusFields, 360, tw, gridFont, optionStyle_);
    records_->addFieldGrid(epsFrame, kEpsFields, 240, tw, gridFont, optionStyle_);
    records_->addFieldGrid(adcsFrame, kAdcsFields, 240, tw, gridFont, optionStyle_);

    auto* timeLabel = place<QLabel>(pages[1], "TimeLabel", tw.rect(3720, 4680, 2895, 255));
    timeLabel->setFont(sans(8.25, true));
    auto* routeLabel = place<QLabel>(pages[1], "RouteLabel", tw.rect(8400, 4680, 1695, 255));
    routeLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Route and mask may take the free room beside them: the route's call
    // signs leftwards up to the time, the mask rightwards to the tab's edge.
    routeLabel->setGeometry(routeLabel->geometry().adjusted(tw(3720 + 2895 + 60) - routeLabel->x(), 0, 0, 0));

    place<QLabel>(pages[2], "MaskCaption", tw.rect(240, 480, 495, 255))->setText(QStringLiteral("mask:"));
    auto* maskLabel = place<QLabel>(pages[2], "MaskLabel", tw.rect(960, 480, 3495, 255));
    maskLabel->setFont(sans(8.25, true));
    maskLabel->setGeometry(maskLabel->geometry().adjusted(0, 0, tw(10215) - tw(960 + 3495), 0));
    auto* idList = place<QListWidget>(pages[2], "IdList", tw.rect(120, 840, 855, 4155));
    auto* idLines = place<QListWidget>(pages[2], "IdLines", tw.rect(960, 840, 9255, 4155));
    for (QListWidget* l : {idList, idLines}) {
        l->setFont(monoFont(8.25));
        l->setUniformItemSizes(true);
    }
    scrollTogether(idList, idLines);
    selectionList_ = new QListWidget(client);
    selectionList_->setObjectName(QStringLiteral("SelectionList"));
    selectionList_->hide();
    fieldTabs_->setCurrentIndex(1);

    chartFrame_ = frame(client, "ChartFrame", QString(), tw.rect(120, 5520, 10335, 4095));
    chartFrame_->setFont(sans(9.75, true));
    chart_ = new TrendChart(chartFrame_);
    chart_->setObjectName(QStringLiteral("TrendChart"));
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
    barLineSwitch_->setObjectName(QStringLiteral("BarLineSwitch"));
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
    connect(barLineSwitch_, &QCheckBox::clicked, this, [this] { drawTrendChart(selectedField()); });

    screenshotButton_ = new QPushButton(QStringLiteral("S"), client);
    screenshotButton_->setObjectName(QStringLiteral("ScreenshotButton"));
    screenshotButton_->setGeometry(tw.rect(120, 9720, 495, 315));
    connect(screenshotButton_, &QPushButton::clicked, this, &MainWindow::onScreenshot);

    statusLine_ = new StatusLine(client);
    statusLine_->setObjectName(QStringLiteral("StatusLine"));
    statusLine_->setGeometry(tw.rect(720, 9720, 6855, 285));
    auto* recordCounter = new QLineEdit(client);
    recordCounter->setObjectName(QStringLiteral("RecordCounter"));
    {
        // "#20000 / 20000" shows whole: the counter grows left, towards the
        // status line, keeping its right edge by the scroll bar.
        QRect r = tw.rect(8040, 9720, 975, 285);
        const int need =
            recordCounter->fontMetrics().horizontalAdvance(kWidestCounter) + lineEditExtra(false);
        if (need > r.width()) r.setLeft(std::max(r.right() + 1 - need, statusLine_->geometry().right() + 2));
        recordCounter->setGeometry(r);
    }
    recordCounter->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (QLineEdit* t : {static_cast<QLineEdit*>(statusLine_), recordCounter}) {
        t->setReadOnly(true);
        t->setFrame(false);
    }
    records_->setControls({routeLabel, timeLabel, maskLabel, idList, idLines, recordCounter});
    followTheme(this, [this, frames = std::array<QGroupBox*, 3>{statusFrame, epsFrame, adcsFrame}] {
        paintColours(frames);
    });

    QScrollBar* recordScrollBar = records_->makeScrollBar(client);
    recordScrollBar->setGeometry(tw.rect(9120, 9720, 1335, 375));
    connect(records_, &RecordView::fieldSelected, this, [this](int field) {
        const FieldEntry& entry = state_.catalogue.field(field);
        QString title = QString::fromLatin1(entry.caption);
        if (!entry.unit.empty()) title += QStringLiteral(" (%1)").arg(QString::fromLatin1(entry.unit));
        chartFrame_->setTitle(title);
        // The frame stands beside the field's own button; a picture of the chart
        // goes elsewhere and needs the name that tells shared captions apart.
        chart_->setTitle(fieldTitle(field));
        drawTrendChart(field);
    });
    connect(records_, &RecordView::positionShown, this, &MainWindow::markRecordOnCharts);
    connect(records_, &RecordView::shownEmpty, this, [this] { drawTrendChart(selectedField()); });

    // S and B: what the two one-letter controls do.
    screenshotButton_->setToolTip(
        QStringLiteral("Screenshot: save the window as a PNG picture in the screenshot folder"));
    barLineSwitch_->setToolTip(QStringLiteral("B: the chart as bars (ticked) or as a line"));

    // A larger window: the tabs widen (their field grids stay where they
    // are, the ID lists widen), the chart takes the rest of the room, and
    // the bottom row keeps to the bottom edge with the status line widening.
    pinToParent(fieldTabs_, Pin::Right);
    pinToParent(idLines, Pin::Right, fieldTabs_->size());
    pinToParent(maskLabel, Pin::Right, fieldTabs_->size());
    pinToParent(chartFrame_, Pin::Right | Pin::Bottom);
    pinToParent(chart_, Pin::Right | Pin::Bottom);
    pinToParent(barLineSwitch_, Pin::MoveRight | Pin::MoveDown);
    pinToParent(screenshotButton_, Pin::MoveDown);
    pinToParent(statusLine_, kStatusPins);
    for (QWidget* w : std::initializer_list<QWidget*>{recordCounter, recordScrollBar})
        pinToParent(w, Pin::MoveRight | Pin::MoveDown);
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

void MainWindow::placeAsRemembered() {
    const std::optional<WindowPlace> place = settings_->windowPlace();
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
    settings_->setWindowPlace({normal, maximized});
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
    QPalette p = statusLine_->palette();
    p.setColor(QPalette::Base, c.form);
    statusLine_->setPalette(p);
    setTextColour(statusLine_, c.secondaryText);
    records_->paintColours();
}

void MainWindow::wireFills() {
    // Only the record view and the chart show a fill; the store controller
    // says when.
    connect(store_, &StoreController::fillBegun, this, [this] {
        records_->showEmpty();
        setStatusText(QString());
    });
    connect(store_, &StoreController::fillShown, this, [this] {
        if (records_->fieldPicked())
            drawTrendChart(selectedField());
        else
            records_->selectLoadedField();
        records_->onScrollChange();
    });
    setAcceptDrops(true);
    connect(store_, &StoreController::holderChanged, this, [this] { setAcceptDrops(!store_->busy()); });
}

void MainWindow::buildLimits(const WindowOptions& options) {
    limitsView_ = new LimitsView(
        {state_, *records_, *statusLine_, *menus_, fmt_, this},
        options.configDir.isEmpty() ? QCoreApplication::applicationDirPath() : options.configDir,
        QFile::decodeName(QByteArray::fromStdString(userConfigDir())), *settings_);
    connect(limitsView_, &LimitsView::limitsChanged, this, &MainWindow::applyLimitsToCharts);
    applyLimitsToCharts();
}

void MainWindow::applyLimitsToCharts() {
    // No limits anywhere leaves the charts as they were drawn.
    chart_->setLimits(limitsView_->limits());
    if (chartWindow_ != nullptr) chartWindow_->chart()->setLimits(limitsView_->limits());
}

void MainWindow::selectField(int field) {
    records_->selectField(field);
}

void MainWindow::selectLoadedField() {
    records_->selectLoadedField();
}

void MainWindow::refreshFieldView() {
    records_->refresh();
}

void MainWindow::onRecordScrollChange() {
    records_->onScrollChange();
}

int MainWindow::selectedField() const {
    return records_->selectedField();
}

QLineEdit* MainWindow::valueBox(int field) const {
    return records_->valueBox(field);
}

QRadioButton* MainWindow::optionButton(int field) const {
    return records_->optionButton(field);
}

QLabel* MainWindow::unitLabel(int field) const {
    return records_->unitLabel(field);
}

QScrollBar* MainWindow::recordScrollBar() const {
    return records_->scrollBar();
}

QPalette MainWindow::boxPalette(int field) const {
    return records_->boxPalette(field);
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

}  // namespace orlisk::ui
