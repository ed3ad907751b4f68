// Both palettes, light and dark, under light and dark desktops: every text of
// the window, its dialogs and its charts stays readable, measured on the
// rendered pixels. Each text is drawn once with its text and once with
// blanks; the pixels that differ are the text, and their colours in the two
// pictures give the contrast against what lies behind the text. A switch of
// theme repaints everything at once, and the choice is kept.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QTabBar>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

#include "ui/about_window.h"
#include "ui/chart_source.h"
#include "ui/chart_window.h"
#include "ui/connect_dialog.h"
#include "ui/go_to_dialog.h"
#include "ui/house_palette.h"
#include "ui/limits_view.h"
#include "ui/share_dialog.h"
#include "ui/trend_chart.h"
#include "ui_test_support.h"

using namespace orlisk;
using namespace orlisk::ui;
using namespace orlisk::ui::test;

namespace {

double luminance(QRgb c) {
    auto lin = [](int v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(qRed(c)) + 0.7152 * lin(qGreen(c)) + 0.0722 * lin(qBlue(c));
}

double contrast(QRgb a, QRgb b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct Finding {
    QString what;
    double ratio;
};

// The least contrast seen in a window; every text shown in it is measured.
class ContrastSurvey {
public:
    explicit ContrastSurvey(QWidget* top) : top_(top) {}

    // Measures the text that `setShown(true)` draws and `setShown(false)`
    // blanks, inside `area` of widget w.
    void measure(const QString& what, QWidget* w, QRect area, const std::function<void(bool)>& setShown) {
        area = area.intersected(w->rect());
        if (area.isEmpty()) return;
        const QRect onTop(w->mapTo(top_, area.topLeft()), area.size());
        const QImage with = top_->grab(onTop).toImage().convertToFormat(QImage::Format_RGB32);
        setShown(false);
        const QImage without = top_->grab(onTop).toImage().convertToFormat(QImage::Format_RGB32);
        setShown(true);
        double best = 0;
        for (int y = 0; y < std::min(with.height(), without.height()); ++y)
            for (int x = 0; x < std::min(with.width(), without.width()); ++x)
                if (with.pixel(x, y) != without.pixel(x, y))
                    best = std::max(best, contrast(with.pixel(x, y), without.pixel(x, y)));
        ++measured_;
        // Text that draws no pixel at all cannot be read either.
        findings_.push_back({what, best});
    }

    // Every visible text-bearing widget inside the window.
    void surveyWidgets() {
        QList<QWidget*> widgets = top_->findChildren<QWidget*>();
        widgets.prepend(top_);
        for (QWidget* w : widgets) {
            if ((w != top_ && !w->isVisibleTo(top_)) || !w->isEnabled() || w->width() < 2) continue;
            const QString name =
                QStringLiteral("%1 %2").arg(QLatin1String(w->metaObject()->className()), w->objectName());
            if (auto* l = qobject_cast<QLabel*>(w)) {
                const QString t = l->text();
                if (t.trimmed().isEmpty()) continue;
                measure(name + " \"" + t.left(20) + "\"", l, l->contentsRect(),
                        [l, t](bool on) { l->setText(on ? t : QString(t.size(), QLatin1Char(' '))); });
            } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
                const QString t = b->text();
                if (t.trimmed().isEmpty()) continue;
                measure(name + " \"" + t + "\"", b, b->rect(),
                        [b, t](bool on) { b->setText(on ? t : QString(t.size(), QLatin1Char(' '))); });
            } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
                const QString t = e->text();
                if (t.trimmed().isEmpty() || e->echoMode() != QLineEdit::Normal) continue;
                measure(name + " \"" + t.left(20) + "\"", e, e->rect(), [e, t](bool on) {
                    e->setText(on ? t : QString());
                    e->setCursorPosition(0);
                });
            } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
                const QString t = g->title();
                if (t.trimmed().isEmpty()) continue;
                const QRect titleRow(0, 0, g->width(), g->fontMetrics().height() + 4);
                measure(name + " \"" + t + "\"", g, titleRow,
                        [g, t](bool on) { g->setTitle(on ? t : QString(t.size(), QLatin1Char(' '))); });
            } else if (auto* tabs = qobject_cast<QTabBar*>(w)) {
                for (int i = 0; i < tabs->count(); ++i) {
                    const QString t = tabs->tabText(i);
                    measure(name + " tab \"" + t + "\"", tabs, tabs->tabRect(i), [tabs, i, t](bool on) {
                        tabs->setTabText(i, on ? t : QString(t.size(), QLatin1Char(' ')));
                    });
                }
            } else if (auto* bar = qobject_cast<QMenuBar*>(w)) {
                for (QAction* a : bar->actions()) {
                    const QString t = a->text();
                    if (t.isEmpty() || !a->isVisible()) continue;
                    measure(name + " menu \"" + t + "\"", bar, bar->actionGeometry(a),
                            [a, t](bool on) { a->setText(on ? t : QString(t.size(), QLatin1Char(' '))); });
                }
            } else if (auto* list = qobject_cast<QListWidget*>(w)) {
                if (list->count() == 0) continue;
                QListWidgetItem* item = list->item(0);
                const QString t = item->text();
                measure(name + " item \"" + t.left(20) + "\"", list->viewport(), list->visualItemRect(item),
                        [item, t](bool on) { item->setText(on ? t : QString(t.size(), QLatin1Char(' '))); });
            } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
                const QString t = combo->currentText();
                const int i = combo->currentIndex();
                if (t.trimmed().isEmpty() || i < 0) continue;
                measure(name + " \"" + t + "\"", combo, combo->rect(), [combo, i, t](bool on) {
                    combo->setItemText(i, on ? t : QString(t.size(), QLatin1Char(' ')));
                });
            } else if (auto* plot = qobject_cast<QCustomPlot*>(w)) {
                for (QCPAxis* axis : {plot->xAxis, plot->yAxis}) {
                    measure(name + (axis == plot->xAxis ? " x axis numbers" : " y axis numbers"), plot,
                            plot->rect(), [plot, axis](bool on) {
                                axis->setTickLabels(on);
                                plot->replot(QCustomPlot::rpImmediateRefresh);
                            });
                }
            }
        }
    }

    int measured() const { return measured_; }
    QStringList all() const {
        QStringList out;
        for (const Finding& f : findings_)
            out << QStringLiteral("%1: %2").arg(f.what).arg(f.ratio, 0, 'f', 2);
        return out;
    }
    // Each text below 4.5:1, with its ratio.
    QStringList unreadable() const {
        QStringList out;
        for (const Finding& f : findings_)
            if (f.ratio < 4.5) out << QStringLiteral("%1: %2").arg(f.what).arg(f.ratio, 0, 'f', 2);
        return out;
    }

private:
    QWidget* top_;
    QList<Finding> findings_;
    int measured_ = 0;
};

void checkReadable(QWidget* top, int atLeast) {
    top->show();
    QVERIFY(QTest::qWaitForWindowExposed(top));
    ContrastSurvey survey(top);
    survey.surveyWidgets();
    QVERIFY2(survey.measured() >= atLeast, qPrintable(survey.all().join(QLatin1Char('\n'))));
    QVERIFY2(survey.unreadable().isEmpty(), qPrintable(survey.unreadable().join(QLatin1Char('\n'))));
}

// The colour most of `area` of w has: a box's ground under its text.
QColor dominant(QWidget* w, QRect area) {
    const QImage img = w->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
    std::map<QRgb, int> count;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) ++count[img.pixel(x, y)];
    return QColor(std::max_element(count.begin(), count.end(), [](const auto& l, const auto& r) {
                      return l.second < r.second;
                  })->first);
}

// Hue distance in degrees; an unsaturated colour has no hue to mistake.
int hueDistance(const QColor& a, const QColor& b) {
    const int d = std::abs(a.hsvHue() - b.hsvHue()) % 360;
    return std::min(d, 360 - d);
}

// The desktop of each row and what is chosen under View > Theme.
void themeRows() {
    QTest::addColumn<bool>("desktopDark");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<bool>("dark");
    QTest::newRow("dark desktop") << true << "ThemeDesktop" << true;
    QTest::newRow("light desktop") << false << "ThemeDesktop" << false;
    QTest::newRow("Light on a dark desktop") << true << "ThemeLight" << false;
    QTest::newRow("Dark on a light desktop") << false << "ThemeDark" << true;
}

// A window under the row's desktop and choice.
std::unique_ptr<WindowUnderTest> themedWindow() {
    QFETCH(bool, desktopDark);
    QFETCH(QString, choice);
    QFETCH(bool, dark);
    useDesktopPalette(desktopDark);
    auto t = std::make_unique<WindowUnderTest>();
    t->window->findChild<QAction*>(choice)->trigger();
    [&] { QCOMPARE(schemeInUse(), dark ? Scheme::Dark : Scheme::Light); }();
    return t;
}

// Yellow and red limits on fields of the record shown, so that value boxes
// of both levels and the count in its worst level's colour are measured.
void limitSomeFields(MainWindow& w, LimitLevel worst) {
    const BeaconRecord& r = w.state().store.record(w.recordScrollBar()->value());
    LimitSet set;
    for (int i = 0; i < kShownFieldCount; ++i) {
        const double v = r.values[static_cast<std::size_t>(i)];
        if (isFlagField(i) || !std::isfinite(v) || i % 3 == 0) continue;
        FieldLimits l;
        if (i % 3 == 2 && worst == LimitLevel::Red)
            l.redHigh = v - 1;
        else
            l.yellowHigh = v - 1;
        set.set(i, l);
    }
    w.limitsView()->setLimits(set);
}

}  // namespace

class ThemeTest : public QObject {
    Q_OBJECT

private slots:
    void theSurveySeesUnreadableText();
    void mainWindowIsReadable_data() { themeRows(); }
    void mainWindowIsReadable();
    void dialogsAreReadable_data() { themeRows(); }
    void dialogsAreReadable();
    void chartWindowIsReadable_data() { themeRows(); }
    void chartWindowIsReadable();
    void everyColourPairReads_data();
    void everyColourPairReads();
    void selectedFieldIsNotMarkedLikeALimitLevel_data();
    void selectedFieldIsNotMarkedLikeALimitLevel();
    void switchRepaintsEverythingAtOnce();
    void choiceIsKeptAndTheDesktopFollowed();
    void chartExportsStayLightUnlessAsked();
};

// The measure itself: light text on the light form is caught.
void ThemeTest::theSurveySeesUnreadableText() {
    QWidget form;
    QPalette p = form.palette();
    p.setColor(QPalette::Window, QColor(240, 240, 240));
    p.setColor(QPalette::WindowText, QColor(238, 238, 236));
    form.setPalette(p);
    form.setAutoFillBackground(true);
    form.resize(200, 60);
    auto* faint = new QLabel(QStringLiteral("Runtime"), &form);
    faint->setGeometry(10, 10, 150, 20);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    ContrastSurvey survey(&form);
    survey.surveyWidgets();
    QCOMPARE(survey.measured(), 1);
    QCOMPARE(survey.unreadable().size(), 1);
}

void ThemeTest::mainWindowIsReadable() {
    const auto t = themedWindow();
    if (QTest::currentTestFailed()) return;
    MainWindow& w = *t->window;
    QTemporaryDir dir;
    const QString log = writeKissLog(QDir(dir.path()), QStringLiteral("pass.kss"), 30, 1780000000);
    w.show();
    w.runLoadOfFiles({log});
    w.selectField(52);
    QVERIFY(!w.valueBox(52)->text().isEmpty());
    QVERIFY(!w.statusText().isEmpty());
    auto* tabs = w.findChild<QTabWidget*>(QStringLiteral("FieldTabs"));
    // Each limit level's boxes and count, and each tab page in front once:
    // the survey measures what is visible.
    for (LimitLevel worst : {LimitLevel::Yellow, LimitLevel::Red}) {
        limitSomeFields(w, worst);
        QVERIFY(w.limitsView()->countLabel()->isVisible());
        for (int page = 0; page < 3; ++page) {
            tabs->setCurrentIndex(page);
            checkReadable(&w, 15);
            if (QTest::currentTestFailed()) return;
        }
    }
}

void ThemeTest::dialogsAreReadable() {
    const auto t = themedWindow();  // the window sets the program's palette
    if (QTest::currentTestFailed()) return;
    AboutWindow about;
    checkReadable(&about, 5);
    if (QTest::currentTestFailed()) return;

    SidsStation station;
    ShareDialog share(station);
    share.noradEdit()->setText(QStringLiteral("99999"));
    share.callsignEdit()->setText(QStringLiteral("QY07GS"));
    checkReadable(&share, 5);
    if (QTest::currentTestFailed()) return;
    // Refused input: its error line and the refused box's ground.
    share.callsignEdit()->setText(QStringLiteral("not a call sign!"));
    checkReadable(&share, 6);
    if (QTest::currentTestFailed()) return;

    ConnectDialog connect(ConnectChoice{});
    checkReadable(&connect, 5);
    if (QTest::currentTestFailed()) return;

    fillStore(*t->state, 10);
    StoreChartSource source(t->state->store);
    GoToDialog goTo(source, 1);
    goTo.input()->setText(QStringLiteral("no such time"));
    goTo.tryAccept();
    QVERIFY(!goTo.errorLabel()->text().isEmpty());
    checkReadable(&goTo, 3);
}

void ThemeTest::chartWindowIsReadable() {
    const auto t = themedWindow();
    if (QTest::currentTestFailed()) return;
    fillStore(*t->state, 50);
    t->window->show();
    t->window->onRecordScrollChange();
    t->window->selectField(52);
    checkReadable(t->window->chart(), 2);
    if (QTest::currentTestFailed()) return;
    ChartWindow* charts = t->window->openChartWindow();
    QVERIFY(charts != nullptr);
    // Four fields: each value axis' numbers in its field's own colour.
    charts->setFields({52, 53, 54, 55});
    checkReadable(charts, 4);
    if (QTest::currentTestFailed()) return;
    MultiFieldChart* chart = charts->chart();
    for (int i = 0; i < 4; ++i) {
        QCPAxis* axis = chart->valueAxis(i);
        ContrastSurvey survey(charts);
        survey.measure(QStringLiteral("value axis %1 numbers").arg(i), chart, chart->rect(),
                       [chart, axis](bool on) {
                           axis->setTickLabels(on);
                           chart->replot(QCustomPlot::rpImmediateRefresh);
                       });
        QVERIFY2(survey.unreadable().isEmpty(), qPrintable(survey.all().join(QLatin1Char('\n'))));
    }
}

// Every pair of a text colour and the ground it is drawn on, in both
// palettes, at 4.5:1 at least; lines and marks, which are no text, at 3:1.
void ThemeTest::everyColourPairReads_data() {
    QTest::addColumn<QColor>("front");
    QTest::addColumn<QColor>("back");
    QTest::addColumn<double>("least");
    for (Scheme scheme : {Scheme::Light, Scheme::Dark}) {
        const HouseColours& c = houseColours(scheme);
        const QPalette p = housePalette(scheme);
        const char* s = scheme == Scheme::Dark ? "dark" : "light";
        auto row = [&](const char* what, const QColor& front, const QColor& back, double least = 4.5) {
            QTest::addRow("%s %s", s, what) << front << back << least;
        };
        for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
            const char* group = g == QPalette::Active ? "active" : "inactive";
            QTest::addRow("%s %s window text", s, group)
                << p.color(g, QPalette::WindowText) << p.color(g, QPalette::Window) << 4.5;
            QTest::addRow("%s %s text", s, group)
                << p.color(g, QPalette::Text) << p.color(g, QPalette::Base) << 4.5;
            QTest::addRow("%s %s alternate rows", s, group)
                << p.color(g, QPalette::Text) << p.color(g, QPalette::AlternateBase) << 4.5;
            QTest::addRow("%s %s button", s, group)
                << p.color(g, QPalette::ButtonText) << p.color(g, QPalette::Button) << 4.5;
            QTest::addRow("%s %s selection", s, group)
                << p.color(g, QPalette::HighlightedText) << p.color(g, QPalette::Highlight) << 4.5;
            QTest::addRow("%s %s tool tip", s, group)
                << p.color(g, QPalette::ToolTipText) << p.color(g, QPalette::ToolTipBase) << 4.5;
            QTest::addRow("%s %s link", s, group)
                << p.color(g, QPalette::Link) << p.color(g, QPalette::Base) << 4.5;
        }
        row("secondary on the form", c.secondaryText, c.form);
        row("secondary on a box", c.secondaryText, c.field);
        row("chart note", c.secondaryText, c.plotBack);
        row("route", c.accentText, c.form);
        row("dialog error", c.errorText, c.form);
        row("refused input", c.text, c.badField);
        row("selected box", c.text, c.selectedBox);
        row("yellow box", c.yellowBoxText, c.yellowBox);
        row("red box", c.redBoxText, c.redBox);
        row("yellow count", c.yellowCount, c.form);
        row("red count", c.redCount, c.form);
        row("axis numbers", c.axis, c.chartBack);
        row("legend", c.text, c.plotBack);
        for (std::size_t i = 0; i < c.fieldTexts.size(); ++i)
            QTest::addRow("%s field %d axis numbers", s, int(i)) << c.fieldTexts[i] << c.chartBack << 4.5;
        row("selection outline on a box", c.highlight, c.field, 3);
        row("selection outline on the form", c.highlight, c.form, 3);
        row("bars", c.barFill, c.plotBack, 3);
        row("line", c.line, c.plotBack, 3);
        row("record marker", c.marker, c.plotBack, 3);
        row("yellow limit line", c.yellowLimitLine, c.plotBack, 3);
        row("red limit line", c.redLimitLine, c.plotBack, 3);
        for (std::size_t i = 0; i < c.fieldColours.size(); ++i)
            QTest::addRow("%s field %d line", s, int(i)) << c.fieldColours[i] << c.plotBack << 3.0;
        // The two levels told apart by lightness too, not by hue alone.
        row("yellow and red levels apart", c.yellowBox, c.redBox, 3);
    }
}

void ThemeTest::everyColourPairReads() {
    QFETCH(QColor, front);
    QFETCH(QColor, back);
    QFETCH(double, least);
    // The pair as drawn: text pixels over their ground, measured on the image.
    QImage img(40, 20, QImage::Format_RGB32);
    img.fill(back);
    QPainter painter(&img);
    painter.fillRect(QRect(10, 5, 20, 10), front);
    painter.end();
    const double ratio = contrast(img.pixel(20, 10), img.pixel(2, 2));
    QVERIFY2(ratio >= least, qPrintable(QStringLiteral("%1 on %2: %3")
                                            .arg(front.name(QColor::HexArgb), back.name())
                                            .arg(ratio, 0, 'f', 2)));
}

void ThemeTest::selectedFieldIsNotMarkedLikeALimitLevel_data() {
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

// The selected field's box must not look like a limit level: neither its
// ground nor its marking in a level's hue, and the marking kept when the
// field is out of limits itself.
void ThemeTest::selectedFieldIsNotMarkedLikeALimitLevel() {
    QFETCH(bool, dark);
    useDesktopPalette(dark);
    WindowUnderTest t;
    MainWindow& w = *t.window;
    QCOMPARE(schemeInUse(), dark ? Scheme::Dark : Scheme::Light);
    fillStore(*t.state, 10);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.onRecordScrollChange();
    w.findChild<QTabWidget*>(QStringLiteral("FieldTabs"))->setCurrentIndex(1);
    const int field = 52, other = 53;
    w.selectField(field);
    const HouseColours& c = houseColours();
    QLineEdit* box = w.valueBox(field);
    const QRect inside = box->rect().adjusted(4, 4, -4, -4);
    const QColor selected = dominant(box, inside), plain = dominant(w.valueBox(other), inside);
    QVERIFY2(selected != plain, "the selection shows");
    for (const QColor& level : {c.yellowBox, c.redBox})
        QVERIFY2(hueDistance(selected, level) >= 60 || selected.hsvSaturation() < 30,
                 qPrintable(QStringLiteral("selected %1, level %2").arg(selected.name(), level.name())));
    // The outline, on the box's edge, in the selection's colour; as a
    // control, the plain box has none.
    auto outlined = [&](QLineEdit* b) {
        const QImage img = w.grab(QRect(b->mapTo(&w, QPoint(0, 0)), b->size())).toImage();
        return colourNear(img, QPoint(b->width() / 2, 0), c.highlight, 2) &&
               colourNear(img, QPoint(0, b->height() / 2), c.highlight, 2);
    };
    QVERIFY(outlined(box));
    QVERIFY(!outlined(w.valueBox(other)));
    // Out of limits itself: the level's ground, the outline still there.
    LimitSet set;
    FieldLimits red;
    red.redHigh = t.state->store.record(w.recordScrollBar()->value()).values[field] - 1;
    set.set(field, red);
    w.limitsView()->setLimits(set);
    QCOMPARE(dominant(box, inside), c.redBox);
    QVERIFY(outlined(box));
}

// View > Theme repaints the form, the value boxes, the charts and an open
// chart window at once: the pixels grabbed right after the switch.
void ThemeTest::switchRepaintsEverythingAtOnce() {
    useDesktopPalette(false);
    WindowUnderTest t;
    MainWindow& w = *t.window;
    fillStore(*t.state, 50);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.onRecordScrollChange();
    w.findChild<QTabWidget*>(QStringLiteral("FieldTabs"))->setCurrentIndex(1);
    w.selectField(52);
    ChartWindow* charts = w.openChartWindow();
    QVERIFY(QTest::qWaitForWindowExposed(charts));
    QLineEdit* plainBox = w.valueBox(53);
    const QRect inside = plainBox->rect().adjusted(4, 4, -4, -4);
    QWidget* client = w.centralWidget();
    auto plotGround = [](ChartView* chart) {
        // The plot's top-left corner, above the bars and left of the lines.
        const QRect plot = chart->axisRect()->rect();
        return dominant(chart, QRect(plot.topLeft() + QPoint(2, 2), QSize(6, 6)));
    };
    for (Scheme scheme : {Scheme::Dark, Scheme::Light, Scheme::Dark}) {
        w.findChild<QAction*>(scheme == Scheme::Dark ? "ThemeDark" : "ThemeLight")->trigger();
        const HouseColours& c = houseColours(scheme);
        const QByteArray s = scheme == Scheme::Dark ? "dark" : "light";
        QCOMPARE(dominant(client, QRect(2, client->height() - 4, 4, 3)), c.form);
        QCOMPARE(dominant(plainBox, inside), c.field);
        QCOMPARE(dominant(w.statusLine(), w.statusLine()->rect()), c.form);
        QCOMPARE(plotGround(w.chart()), c.plotBack);
        QCOMPARE(plotGround(charts->chart()), c.plotBack);
        QCOMPARE(dominant(charts->chart(), QRect(1, 1, 4, 4)), c.chartBack);
        // The bars of the main chart in the scheme's colour.
        const QImage chart = renderChart(*w.chart());
        const QRect plot = w.chart()->axisRect()->rect();
        QVERIFY2(colourNear(chart, QPoint(plot.right() - 4, plot.bottom() - 4), c.barFill, 4), s);
    }
}

// The choice is written to the settings and taken at the next start; with
// Desktop, a change of the desktop's palette is followed at once, and with
// Light it is not.
void ThemeTest::choiceIsKeptAndTheDesktopFollowed() {
    useDesktopPalette(false);
    ReopenableWindow r;
    r.open();
    QCOMPARE(schemeInUse(), Scheme::Light);
    QVERIFY(r.window->findChild<QAction*>("ThemeDesktop")->isChecked());
    r.window->findChild<QAction*>("ThemeDark")->trigger();
    QCOMPARE(schemeInUse(), Scheme::Dark);
    useDesktopPalette(false);  // the desktop's change does not undo a choice
    QCOMPARE(schemeInUse(), Scheme::Dark);
    r.open();
    QCOMPARE(schemeInUse(), Scheme::Dark);
    QVERIFY(r.window->findChild<QAction*>("ThemeDark")->isChecked());

    r.window->findChild<QAction*>("ThemeDesktop")->trigger();
    QCOMPARE(schemeInUse(), Scheme::Light);
    useDesktopPalette(true);
    QCOMPARE(schemeInUse(), Scheme::Dark);
    QCOMPARE(r.window->palette().color(QPalette::Window), houseColours(Scheme::Dark).form);
    useDesktopPalette(false);
    QCOMPARE(schemeInUse(), Scheme::Light);
    r.open();
    QVERIFY(r.window->findChild<QAction*>("ThemeDesktop")->isChecked());
}

// In the dark theme a chart is exported light, for printing, unless
// View > Dark chart exports is ticked; the chart on screen stays dark.
void ThemeTest::chartExportsStayLightUnlessAsked() {
    useDesktopPalette(true);
    WindowUnderTest t;
    MainWindow& w = *t.window;
    fillStore(*t.state, 20);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.onRecordScrollChange();
    w.selectField(52);
    QCOMPARE(schemeInUse(), Scheme::Dark);
    QTemporaryDir dir;
    QAction* darkExports = w.findChild<QAction*>("DarkChartExports");
    QVERIFY(!darkExports->isChecked());
    for (bool dark : {false, true}) {
        darkExports->setChecked(dark);
        const QString path = dir.filePath(dark ? "dark.png" : "light.png");
        QCOMPARE(w.chart()->exportTo(path), QString());
        const QImage picture(path);
        const QColor want = houseColours(dark ? Scheme::Dark : Scheme::Light).plotBack;
        // Mostly plot: its ground is the picture's commonest colour.
        std::map<QRgb, int> count;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) ++count[picture.pixel(x, y) | 0xFF000000u];
        const QRgb ground = std::max_element(count.begin(), count.end(), [](const auto& l, const auto& r) {
                                return l.second < r.second;
                            })->first;
        QCOMPARE(QColor(ground), want);
        QCOMPARE(renderChart(*w.chart()).pixelColor(w.chart()->axisRect()->rect().topLeft() + QPoint(3, 3)),
                 houseColours(Scheme::Dark).plotBack);
    }
    darkExports->setChecked(false);
}

QTEST_MAIN(ThemeTest)
#include "tst_theme.moc"
