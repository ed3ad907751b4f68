// A dark desktop theme: every text of the window, its dialogs and its charts
// stays readable, measured on the rendered pixels. Each text is drawn once
// with its text and once with blanks; the pixels that differ are the text,
// and their colours in the two pictures give the contrast against what lies
// behind the text.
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

#include "ui/about_window.h"
#include "ui/chart_source.h"
#include "ui/chart_window.h"
#include "ui/connect_dialog.h"
#include "ui/go_to_dialog.h"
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

// What a dark GTK theme hands a Qt program: a dark application palette and
// dark palettes of their own for the classes it themes.
void useDarkDesktopPalette() {
    QPalette p;
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(g, QPalette::Window, QColor(53, 53, 53));
        p.setColor(g, QPalette::WindowText, QColor(238, 238, 236));
        p.setColor(g, QPalette::Base, QColor(45, 45, 45));
        p.setColor(g, QPalette::AlternateBase, QColor(60, 60, 60));
        p.setColor(g, QPalette::Text, QColor(238, 238, 236));
        p.setColor(g, QPalette::Button, QColor(60, 60, 60));
        p.setColor(g, QPalette::ButtonText, QColor(238, 238, 236));
        p.setColor(g, QPalette::Light, QColor(80, 80, 80));
        p.setColor(g, QPalette::Mid, QColor(40, 40, 40));
        p.setColor(g, QPalette::Dark, QColor(20, 20, 20));
        p.setColor(g, QPalette::Highlight, QColor(21, 83, 158));
        p.setColor(g, QPalette::HighlightedText, Qt::white);
        p.setColor(g, QPalette::ToolTipBase, QColor(20, 20, 20));
        p.setColor(g, QPalette::ToolTipText, Qt::white);
    }
    QApplication::setPalette(p);
    for (const char* cls : {"QMenuBar", "QMenu", "QTabBar", "QLabel", "QGroupBox", "QRadioButton",
                            "QCheckBox", "QAbstractButton", "QLineEdit", "QAbstractItemView", "QComboBox"})
        QApplication::setPalette(p, cls);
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

}  // namespace

class ThemeTest : public QObject {
    Q_OBJECT

private slots:
    void init() { useDarkDesktopPalette(); }
    void theSurveySeesUnreadableText();
    void mainWindowIsReadableUnderADarkTheme();
    void dialogsAreReadableUnderADarkTheme();
    void chartWindowIsReadableUnderADarkTheme();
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

void ThemeTest::mainWindowIsReadableUnderADarkTheme() {
    WindowUnderTest t;
    MainWindow& w = *t.window;
    QTemporaryDir dir;
    const QString log = writeKissLog(QDir(dir.path()), QStringLiteral("pass.kss"), 30, 1780000000);
    w.show();
    w.runLoadOfFiles({log});
    w.selectField(52);
    QVERIFY(!w.valueBox(52)->text().isEmpty());
    QVERIFY(!w.statusText().isEmpty());
    auto* tabs = w.findChild<QTabWidget*>(QStringLiteral("SSTab1"));
    // Each tab page in front once: the survey measures what is visible.
    for (int page = 0; page < 3; ++page) {
        tabs->setCurrentIndex(page);
        checkReadable(&w, 15);
        if (QTest::currentTestFailed()) return;
    }
}

void ThemeTest::dialogsAreReadableUnderADarkTheme() {
    WindowUnderTest t;  // the window sets the program's palette
    AboutWindow about;
    checkReadable(&about, 5);
    if (QTest::currentTestFailed()) return;

    SidsStation station;
    ShareDialog share(station);
    share.noradEdit()->setText(QStringLiteral("99999"));
    share.callsignEdit()->setText(QStringLiteral("QY07GS"));
    checkReadable(&share, 5);
    if (QTest::currentTestFailed()) return;

    ConnectDialog connect(ConnectChoice{});
    checkReadable(&connect, 5);
    if (QTest::currentTestFailed()) return;

    fillStore(*t.state, 10);
    StoreChartSource source(t.state->store);
    GoToDialog goTo(source, 1);
    goTo.input()->setText(QStringLiteral("no such time"));
    goTo.tryAccept();
    QVERIFY(!goTo.errorLabel()->text().isEmpty());
    checkReadable(&goTo, 3);
}

void ThemeTest::chartWindowIsReadableUnderADarkTheme() {
    WindowUnderTest t;
    fillStore(*t.state, 50);
    t.window->show();
    t.window->onRecordScrollChange();
    t.window->selectField(52);
    checkReadable(t.window->chart(), 2);
    if (QTest::currentTestFailed()) return;
    ChartWindow* charts = t.window->openChartWindow();
    QVERIFY(charts != nullptr);
    checkReadable(charts, 4);
}

QTEST_MAIN(ThemeTest)
#include "tst_theme.moc"
