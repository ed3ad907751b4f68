// Nothing of the window is clipped: every caption, value, unit, the record
// counter and the labels fit their boxes with the fonts the system has, and
// the window fits the screen. CTest runs this at 96, 120 and 144 DPI and on a
// 1366x768 laptop screen (the offscreen platform's screen settings), under a
// light desktop and a dark one.
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QtTest>

#include "ui/about_window.h"
#include "ui/chart_source.h"
#include "ui/chart_window.h"
#include "ui/go_to_dialog.h"
#include "ui/house_palette.h"
#include "ui/layout_fit.h"
#include "ui/trend_chart.h"
#include "ui/twips.h"
#include "ui/user_settings.h"
#include "ui/window_place.h"
#include "ui_test_support.h"

using namespace orlisk;
using namespace orlisk::ui;
using namespace orlisk::ui::test;

namespace {

int advance(const QWidget* w, const QString& text) {
    return QFontMetrics(w->font()).horizontalAdvance(text);
}

// Every control of the three field grids, with its geometry in the window.
QList<QPair<QWidget*, QRect>> fieldGrid(MainWindow& w) {
    QList<QPair<QWidget*, QRect>> out;
    for (int i = 0; i < kShownFieldCount; ++i)
        for (QWidget* c : std::initializer_list<QWidget*>{w.optionButton(i), w.valueBox(i), w.unitLabel(i)})
            out.append({c, QRect(c->mapTo(&w, QPoint(0, 0)), c->size())});
    return out;
}

}  // namespace

class LayoutTest : public QObject {
    Q_OBJECT

private slots:
    // ORLISK_TEST_DESKTOP=dark: every check under a dark desktop.
    void initTestCase() { useDesktopPaletteFromEnvironment(); }
    void everyTextFitsItsBox();
    void windowFitsTheScreen();
    void factorShrinksOnlyWhereTheWindowWouldNotFit_data();
    void factorShrinksOnlyWhereTheWindowWouldNotFit();
    void dialogTextsShowWhole();
    void largerWindowGrowsTheChartAndListsOnly();
    void placeIsRememberedAndBroughtOnScreen();
    void chartWindowOpensNearTheMainWindow();
};

void LayoutTest::everyTextFitsItsBox() {
    WindowUnderTest t;
    MainWindow& w = *t.window;
    qInfo() << "scale" << w.devicePixelRatioF() << "font" << QFontInfo(w.optionButton(0)->font()).family()
            << w.optionButton(0)->font().pointSizeF();
    for (const NumberFormat fmt : {NumberFormat{'.'}, NumberFormat{','}}) {
        for (int i = 0; i < kShownFieldCount; ++i) {
            const QRadioButton* option = w.optionButton(i);
            const QLineEdit* box = w.valueBox(i);
            const QLabel* unit = w.unitLabel(i);
            const QByteArray what = QByteArray::number(i) + " " + option->text().toLatin1();
            // The caption whole, as the style lays out indicator and text.
            QVERIFY2(option->sizeHint().width() <= option->width(), what);
            QVERIFY2(option->geometry().right() < box->x(), what);
            for (const QString& value : widestValueTexts(i, fmt))
                QVERIFY2(advance(box, value) + lineEditExtra(true) <= box->width(),
                         what + " " + value.toLatin1());
            QVERIFY2(advance(unit, unit->text()) <= unit->width(), what);
            // Nor does a unit run into the next cell's caption or out of its frame.
            QVERIFY2(unit->geometry().right() < unit->parentWidget()->width(), what);
            if (i + 1 < kShownFieldCount && w.optionButton(i + 1)->parentWidget() == unit->parentWidget() &&
                w.optionButton(i + 1)->y() == option->y())
                QVERIFY2(unit->geometry().right() < w.optionButton(i + 1)->x(), what);
        }
    }

    auto* counter = w.findChild<QLineEdit*>("Text2");
    QVERIFY(advance(counter, kWidestCounter) + lineEditExtra(false) <= counter->width());
    QVERIFY(counter->x() > w.statusLine()->geometry().right());
    auto* time = w.findChild<QLabel*>("Label3");
    QVERIFY(advance(time, kWidestTime) <= time->width());
    auto* route = w.findChild<QLabel*>("Label1");
    QVERIFY(advance(route, "WWWWWW -> WWWWWW") <= route->width());
    QVERIFY(route->x() > time->geometry().right());
    auto* mask = w.findChild<QLabel*>("Label4");
    QVERIFY(advance(mask, QString("FF ").repeated(10)) <= mask->width());
}

void LayoutTest::windowFitsTheScreen() {
    WindowUnderTest t;
    MainWindow& w = *t.window;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The run under a dark desktop is one in the dark palette.
    const bool dark = qEnvironmentVariable("ORLISK_TEST_DESKTOP") == QLatin1String("dark");
    QCOMPARE(w.centralWidget()->grab(QRect(1, 1, 1, 1)).toImage().pixelColor(0, 0),
             houseColours(dark ? Scheme::Dark : Scheme::Light).form);
    const QScreen* screen = w.screen();
    const QSize available = screen->availableGeometry().size();
    QVERIFY2(
        w.frameGeometry().width() <= available.width() && w.frameGeometry().height() <= available.height(),
        qPrintable(QStringLiteral("%1x%2 on %3x%4")
                       .arg(w.frameGeometry().width())
                       .arg(w.frameGeometry().height())
                       .arg(available.width())
                       .arg(available.height())));
    // The laid-out size is the default and the least.
    QCOMPARE(w.centralWidget()->size(), w.twips().size(10530, 10170));
    QCOMPARE(w.minimumSize(), w.size());
    // The screen's own factor wherever the window fits at it.
    const double dpi = screen->logicalDotsPerInchX();
    const QSize nominal = Twips(dpi).size(10530, 10170) + QSize(0, w.menuBar()->height());
    if (nominal.width() + 8 <= available.width() && nominal.height() + 36 <= available.height())
        QCOMPARE(w.twips().pixelsPerTwip(), dpi / 1440.0);
    else
        QVERIFY(w.twips().pixelsPerTwip() < dpi / 1440.0);
}

void LayoutTest::factorShrinksOnlyWhereTheWindowWouldNotFit_data() {
    QTest::addColumn<double>("dpi");
    QTest::addColumn<QSize>("available");
    QTest::addColumn<bool>("shrinks");
    QTest::newRow("96 DPI, full HD") << 96.0 << QSize(1920, 1050) << false;
    QTest::newRow("144 DPI, 4K") << 144.0 << QSize(3840, 2100) << false;
    QTest::newRow("120 DPI, 1366x768 laptop") << 120.0 << QSize(1366, 741) << true;
    QTest::newRow("96 DPI, 1024x600 netbook") << 96.0 << QSize(1024, 576) << true;
    QTest::newRow("144 DPI, 1920x1080") << 144.0 << QSize(1920, 1050) << true;
}

void LayoutTest::factorShrinksOnlyWhereTheWindowWouldNotFit() {
    QFETCH(double, dpi);
    QFETCH(QSize, available);
    QFETCH(bool, shrinks);
    const QSize layout(10530, 10170), reserved(8, 25 + 36);
    const Twips tw = Twips::fitting(dpi, available, layout, reserved);
    QCOMPARE(tw.pixelsPerTwip() < dpi / 1440.0, shrinks);
    const QSize laidOut = tw.size(layout.width(), layout.height()) + reserved;
    QVERIFY(laidOut.width() <= available.width() && laidOut.height() <= available.height());
    if (shrinks)  // as large as fits: one more pixel per 1440 twips would not
        QVERIFY(Twips(tw.pixelsPerTwip() * 1440.0 + 1).size(layout.width(), layout.height()).height() +
                        reserved.height() >
                    available.height() ||
                Twips(tw.pixelsPerTwip() * 1440.0 + 1).size(layout.width(), layout.height()).width() +
                        reserved.width() >
                    available.width());
}

// The Go-to dialog's error, which wraps over several lines, and the About
// window's Close button below its notice.
void LayoutTest::dialogTextsShowWhole() {
    AppState state;
    fillStore(state, 10);
    StoreChartSource source(state.store);
    GoToDialog d(source, 1);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    d.input()->setText(QStringLiteral("2026-13-45 99:99"));
    d.tryAccept();
    QVERIFY(d.isVisible());
    QLabel* error = d.errorLabel();
    QTRY_VERIFY(error->isVisible());
    const int line = error->fontMetrics().height();
    // The text takes more than one line: it could be cut.
    QVERIFY2(error->heightForWidth(error->width()) > line, qPrintable(error->text()));
    QVERIFY2(error->height() >= error->heightForWidth(error->width()),
             qPrintable(
                 QStringLiteral("%1 < %2").arg(error->height()).arg(error->heightForWidth(error->width()))));
    QVERIFY(d.rect().contains(error->geometry()));
    const auto* buttons = d.findChild<QDialogButtonBox*>();
    QVERIFY(buttons->y() >= error->geometry().bottom());
    QVERIFY(d.rect().contains(buttons->geometry()));

    AboutWindow about;
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    const auto* close = about.findChild<QPushButton*>("CloseButton");
    QVERIFY(close != nullptr);
    QVERIFY(close->width() >= close->sizeHint().width() && close->height() >= close->sizeHint().height());
    QVERIFY(about.rect().contains(close->geometry()));
    QVERIFY(close->y() > about.findChild<QLabel*>("Label9")->geometry().bottom());
}

void LayoutTest::largerWindowGrowsTheChartAndListsOnly() {
    WindowUnderTest t;
    MainWindow& w = *t.window;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QSize base = w.size();
    const auto grid = fieldGrid(w);
    auto* list = w.findChild<QListWidget*>("List2");
    auto* ids = w.findChild<QListWidget*>("List1");
    auto* counter = w.findChild<QLineEdit*>("Text2");
    QWidget* client = w.centralWidget();
    const QSize chart = w.chart()->size(), listSize = list->size(), idsSize = ids->size();
    const QPoint counterFromCorner = client->rect().bottomRight() - counter->geometry().bottomRight();

    const QSize more(180, 120);
    w.resize(base + more);
    QTRY_COMPARE(w.size(), base + more);
    QTRY_COMPARE(w.chart()->size(), chart + more);
    // The lists' tab, as the user turns to it.
    w.findChild<QTabWidget*>("SSTab1")->setCurrentIndex(2);
    QTRY_COMPARE(list->size(), listSize + QSize(more.width(), 0));
    QCOMPARE(ids->size(), idsSize);
    for (const auto& [control, where] : grid)
        QCOMPARE(QRect(control->mapTo(&w, QPoint(0, 0)), control->size()), where);
    // The bottom row keeps to the corner; the status line ends before the counter.
    QCOMPARE(client->rect().bottomRight() - counter->geometry().bottomRight(), counterFromCorner);
    QVERIFY(w.statusLine()->geometry().right() < counter->x());
    QVERIFY(w.barLineSwitch()->geometry().bottom() <= w.chart()->parentWidget()->height());

    // Never smaller than laid out.
    w.resize(base - QSize(200, 200));
    QTRY_COMPARE(w.size(), base);
    QTRY_COMPARE(w.chart()->size(), chart);

    w.showMaximized();
    QTRY_VERIFY(w.isMaximized());
    const QSize screen = w.screen()->availableGeometry().size();
    // The offscreen screens are larger than the laid-out window but for the
    // laptop, where it was made to fit: maximised, it takes the screen.
    QTRY_VERIFY(w.frameGeometry().width() >= screen.width() - 1);
    QCOMPARE(w.chart()->width() - chart.width(), w.width() - base.width());
    QCOMPARE(w.chart()->height() - chart.height(), w.height() - base.height());
}

// The size, place and maximised state come back after a restart; a place on
// a monitor that is gone comes back onto the screen.
void LayoutTest::placeIsRememberedAndBroughtOnScreen() {
    QTemporaryDir dir;
    const QString settings = dir.filePath("settings.ini");
    const WindowOptions options{dir.path(), settings};
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QRect normal;
    {
        AppState state;
        FakeSeam seam;
        MainWindow w(state, seam, options);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Larger than laid out where the screen has room (the laptop's has not),
        // below the title bar's room.
        const QSize grow = available.width() - w.width() > 200 ? QSize(40, 30) : QSize(0, 0);
        normal = QRect(
            available.topLeft() + QPoint(40, std::min(50, available.height() - w.height() - grow.height())),
            w.size() + grow);
        w.setGeometry(normal);
        QTRY_COMPARE(w.geometry(), normal);
        w.close();
    }
    {
        AppState state;
        FakeSeam seam;
        MainWindow w(state, seam, options);
        QCOMPARE(w.geometry(), normal);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.size(), normal.size());
        QVERIFY(!w.isMaximized());
        w.showMaximized();
        QTRY_VERIFY(w.isMaximized());
        w.close();
    }
    {
        AppState state;
        FakeSeam seam;
        MainWindow w(state, seam, options);
        w.show();
        QTRY_VERIFY(w.isMaximized());
        w.showNormal();
        QTRY_COMPARE(w.geometry(), normal);
    }

    // From a monitor to the right that is no longer there.
    {
        QSettings s(settings, QSettings::IniFormat);
        saveWindowPlace(
            s,
            {QRect(available.right() + 900, available.top() + 50, normal.width(), normal.height()), false});
    }
    AppState state;
    FakeSeam seam;
    MainWindow w(state, seam, options);
    QVERIFY2(available.contains(w.geometry()), qPrintable(QStringLiteral("%1,%2").arg(w.x()).arg(w.y())));
    QVERIFY(w.geometry().top() > available.top());  // room for the title bar
    QCOMPARE(w.size(), normal.size());
}

// Below and right of the main window's corner, and never off its screen,
// wherever the main window stands.
void LayoutTest::chartWindowOpensNearTheMainWindow() {
    WindowUnderTest t;
    MainWindow& w = *t.window;
    fillStore(*t.state, 50);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QRect available = w.screen()->availableGeometry();
    ChartWindow* cw = w.openChartWindow();
    QVERIFY(QTest::qWaitForWindowExposed(cw));
    QVERIFY2(available.contains(cw->frameGeometry()), qPrintable(QStringLiteral("%1,%2 %3x%4 in %5x%6")
                                                                     .arg(cw->frameGeometry().x())
                                                                     .arg(cw->frameGeometry().y())
                                                                     .arg(cw->frameGeometry().width())
                                                                     .arg(cw->frameGeometry().height())
                                                                     .arg(available.width())
                                                                     .arg(available.height())));
    QVERIFY(w.frameGeometry().intersects(cw->frameGeometry()));
    const QPoint offset = w.frameGeometry().topLeft() + QPoint(40, 40);
    if (available.contains(QRect(offset, cw->size()))) QCOMPARE(cw->pos(), offset);

    // A window opened beside a main window in the screen's far corner stays on the screen.
    QWidget anchor;
    anchor.resize(300, 200);
    anchor.move(available.bottomRight() - QPoint(310, 210));
    anchor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&anchor));
    QWidget other;
    other.resize(500, 400);
    placeNear(&other, &anchor);
    // Its frame, taken to be the anchor's, ends at the screen's corner.
    const QSize frame = anchor.frameGeometry().size() - anchor.size();
    QCOMPARE(QRect(other.pos(), other.size() + frame).bottomRight(), available.bottomRight());
}

QTEST_MAIN(LayoutTest)
#include "tst_layout.moc"
