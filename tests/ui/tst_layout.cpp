// Nothing of the window is clipped: every caption, value, unit, the record
// counter and the labels fit their boxes with the fonts the system has, and
// the window fits the screen. CTest runs this at 96, 120 and 144 DPI and on a
// 1366x768 laptop screen (the offscreen platform's screen settings), under a
// light desktop and a dark one.
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyleOptionGroupBox>
#include <QTabWidget>
#include <QtTest>

#include "ui/about_window.h"
#include "ui/chart_source.h"
#include "ui/chart_window.h"
#include "ui/go_to_dialog.h"
#include "ui/house_palette.h"
#include "ui/layout_fit.h"
#include "ui/share_dialog.h"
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

// Where a frame's caption is drawn, in the frame.
QRect captionRect(const QGroupBox* frame) {
    QStyleOptionGroupBox opt;
    opt.initFrom(frame);
    opt.text = frame->title();
    opt.lineWidth = 1;
    opt.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    return frame->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, frame);
}

// Where an option button's indicator is drawn, in the button.
QRect indicatorRect(const QRadioButton* option) {
    QStyleOptionButton opt;
    opt.initFrom(option);
    opt.text = option->text();
    return option->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &opt, option);
}

// A logical rectangle's pixels in an image grabbed at its device pixel ratio.
QRect onImage(const QImage& image, const QRect& r) {
    const qreal dpr = image.devicePixelRatio();
    return QRect(QPoint(qFloor(r.left() * dpr), qFloor(r.top() * dpr)),
                 QPoint(qCeil((r.right() + 1) * dpr) - 1, qCeil((r.bottom() + 1) * dpr) - 1));
}

// The commonest colour of a part of an image: its ground.
QRgb groundOf(const QImage& image, const QRect& part) {
    QHash<QRgb, int> count;
    const QRect r = part.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) ++count[image.pixel(x, y)];
    QRgb ground = 0;
    int most = -1;
    for (auto it = count.cbegin(); it != count.cend(); ++it)
        if (it.value() > most) most = it.value(), ground = it.key();
    return ground;
}

// The runs of rows [first, last] of a part of an image that hold a pixel
// that `differs` from the ground.
template <class Differs>
QList<QPair<int, int>> runsOf(const QImage& image, const QRect& part, Differs differs) {
    const QRect r = part.intersected(image.rect());
    QList<QPair<int, int>> runs;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        bool ink = false;
        for (int x = r.left(); x <= r.right() && !ink; ++x) ink = differs(image.pixel(x, y));
        if (!ink) continue;
        if (!runs.isEmpty() && runs.last().second == y - 1)
            runs.last().second = y;
        else
            runs.append({y, y});
    }
    return runs;
}

// Ink: a pixel clearly lighter or darker than the ground.
QList<QPair<int, int>> inkRuns(const QImage& image, const QRect& part, QRgb ground) {
    const int lightness = QColor(ground).lightness();
    return runsOf(image, part,
                  [lightness](QRgb p) { return std::abs(QColor(p).lightness() - lightness) > 48; });
}

// Anything but the ground.
QList<QPair<int, int>> blotRuns(const QImage& image, const QRect& part, QRgb ground) {
    return runsOf(image, part, [ground](QRgb p) { return p != ground; });
}

// From the first ink row to the last: 0 when there is none.
int inkHeight(const QList<QPair<int, int>>& runs) {
    return runs.isEmpty() ? 0 : runs.last().second - runs.first().first + 1;
}

}  // namespace

class LayoutTest : public QObject {
    Q_OBJECT

private slots:
    // ORLISK_TEST_DESKTOP=dark: every check under a dark desktop.
    void initTestCase() { useDesktopPaletteFromEnvironment(); }
    void everyTextFitsItsBox();
    void captionsAndIndicatorsShowWhole();
    void windowFitsTheScreen();
    void factorShrinksOnlyWhereTheWindowWouldNotFit_data();
    void factorShrinksOnlyWhereTheWindowWouldNotFit();
    void dialogTextsShowWhole();
    void shareDialogGrowsForItsProblemLines();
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

    auto* counter = w.findChild<QLineEdit*>("RecordCounter");
    QVERIFY(advance(counter, kWidestCounter) + lineEditExtra(false) <= counter->width());
    QVERIFY(counter->x() > w.statusLine()->geometry().right());
    auto* time = w.findChild<QLabel*>("TimeLabel");
    QVERIFY(advance(time, kWidestTime) <= time->width());
    auto* route = w.findChild<QLabel*>("RouteLabel");
    QVERIFY(advance(route, "WWWWWW -> WWWWWW") <= route->width());
    QVERIFY(route->x() > time->geometry().right());
    auto* mask = w.findChild<QLabel*>("MaskLabel");
    QVERIFY(advance(mask, QString("FF ").repeated(10)) <= mask->width());
}

// Each frame's caption whole inside its tab page, and the option buttons'
// indicators apart from each other and from their frame's caption and edges:
// by the style's geometry and, where geometry can lie (a page clips what it
// holds, a button what it draws), by the pixels on screen.
void LayoutTest::captionsAndIndicatorsShowWhole() {
    WindowUnderTest t;
    MainWindow& w = *t.window;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto* tabs = w.findChild<QTabWidget*>("FieldTabs");
    for (const char* name : {"StatusFrame", "EpsFrame", "AdcsFrame"}) {
        auto* frame = w.findChild<QGroupBox*>(name);
        QVERIFY(frame != nullptr);
        tabs->setCurrentWidget(tabs->widget(tabs->indexOf(frame->parentWidget()->parentWidget())));
        QTRY_VERIFY(frame->isVisible());
        QCoreApplication::processEvents();
        QWidget* page = frame->parentWidget()->parentWidget();
        const QRect caption = captionRect(frame);
        const QPoint frameAt = frame->mapTo(page, QPoint(0, 0));
        const QByteArray what = QByteArray(name) + " " + frame->title().toLatin1();
        // Geometry: the caption and the frame's top and bottom inside the
        // page, which clips what lies outside it.
        QVERIFY2(page->rect().contains(caption.translated(frameAt)),
                 what + qPrintable(QStringLiteral(" caption at %1,%2 in a page of %3x%4")
                                       .arg(frameAt.x() + caption.x())
                                       .arg(frameAt.y() + caption.y())
                                       .arg(page->width())
                                       .arg(page->height())));
        QVERIFY2(frameAt.y() >= 0 && frameAt.y() + frame->height() <= page->height(), what);

        // Pixels: the caption as the page shows it is as tall as the frame
        // draws it by itself, with a free row above it.
        const QImage shown = page->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage alone = frame->grab().toImage().convertToFormat(QImage::Format_RGB32);
        if (!qEnvironmentVariableIsEmpty("ORLISK_LAYOUT_DUMP")) {
            shown.save(qEnvironmentVariable("ORLISK_LAYOUT_DUMP") + "/" + name + "-page.png");
            alone.save(qEnvironmentVariable("ORLISK_LAYOUT_DUMP") + "/" + name + "-alone.png");
        }
        // The caption's text, without the frame's line beside it.
        const QRect text = caption.adjusted(caption.width() / 4, 0, -caption.width() / 4, 0);
        const QRect textOnAlone = onImage(alone, text);
        // The first run of ink rows is the text's; the frame's line may follow.
        const auto drawn = inkRuns(alone, textOnAlone, groundOf(alone, textOnAlone));
        QVERIFY2(!drawn.isEmpty() && inkHeight(drawn.mid(0, 1)) > 2, what);
        const QRect textShown = onImage(shown, text.translated(frameAt));
        const auto runs = inkRuns(shown, textShown, groundOf(shown, textShown));
        QVERIFY2(!runs.isEmpty() && std::abs(inkHeight(runs.mid(0, 1)) - inkHeight(drawn.mid(0, 1))) <= 1,
                 what + qPrintable(QStringLiteral(" %1 of %2 rows shown")
                                       .arg(inkHeight(runs.mid(0, 1)))
                                       .arg(inkHeight(drawn.mid(0, 1)))));
        QVERIFY2(runs.first().first > 0, what);

        // The indicators, by columns of the grid.
        QMap<int, QList<const QRadioButton*>> columns;
        for (const QRadioButton* o : frame->findChildren<QRadioButton*>()) columns[o->x()].append(o);
        QVERIFY(!columns.isEmpty());
        for (auto column = columns.cbegin(); column != columns.cend(); ++column) {
            QList<const QRadioButton*> options = column.value();
            std::sort(options.begin(), options.end(), [](auto* a, auto* b) { return a->y() < b->y(); });
            QList<QRect> indicators;
            for (const QRadioButton* o : options) {
                const QRect r = indicatorRect(o);
                const QByteArray which = what + " " + o->text().toLatin1();
                // Drawn whole inside its button, below the caption, inside the frame.
                QVERIFY2(o->rect().contains(r), which);
                indicators << r.translated(o->pos());
                QVERIFY2(indicators.last().top() > caption.bottom(), which);
                QVERIFY2(indicators.last().bottom() < frame->height() - 2, which);
                if (indicators.size() > 1)
                    QVERIFY2(indicators[indicators.size() - 2].bottom() < indicators.last().top(), which);
            }
            // On screen: one separate blot per indicator, each its full
            // height, on the ground beside them.
            const QRect strip = indicators.front().united(indicators.back()).translated(frameAt);
            const QRect stripShown = onImage(shown, strip);
            const QRect beside = onImage(shown, QRect(strip.left() - 3, strip.top(), 1, strip.height()));
            const auto blots = blotRuns(shown, stripShown, groundOf(shown, beside));
            QCOMPARE(blots.size(), indicators.size());
            for (int i = 0; i < blots.size(); ++i)
                QVERIFY2(blots[i].second - blots[i].first + 1 >= onImage(shown, indicators[i]).height() - 2,
                         what + " " + options[i]->text().toLatin1());
        }
    }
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
    QVERIFY(close->y() > about.findChild<QLabel*>("LicenceLabel")->geometry().bottom());
}

// The Share dialog, once sharing is switched on with nothing filled in,
// shows a problem line per missing value: it grows to keep them and the
// explanation and the fields above them whole.
void LayoutTest::shareDialogGrowsForItsProblemLines() {
    ShareDialog d(SidsStation{});
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    const int before = d.height();
    d.enabledBox()->setChecked(true);
    d.latitudeEdit()->setText(QStringLiteral("north"));
    QVERIFY(d.problemLabel()->text().count(QLatin1Char('\n')) >= 3);
    QTRY_VERIFY(d.height() > before);
    QCoreApplication::processEvents();

    // Geometry: each control at least as tall as it asks, a wrapped text as
    // tall as its lines need at its width, all inside the dialog.
    QList<QLabel*> labels;
    for (QWidget* c : d.findChildren<QWidget*>()) {
        if (!c->isVisible() || c->parentWidget() != &d) continue;
        const QByteArray what = c->metaObject()->className() + QByteArray(" ") + c->objectName().toLatin1();
        QVERIFY2(d.rect().contains(c->geometry()), what);
        if (auto* l = qobject_cast<QLabel*>(c); l != nullptr && l->wordWrap()) {
            QVERIFY2(l->height() >= l->heightForWidth(l->width()), what);
            labels << l;
        } else {
            QVERIFY2(c->height() >= c->minimumSizeHint().height(), what);
        }
    }
    QVERIFY(labels.contains(d.problemLabel()) && labels.size() >= 2);

    // Pixels: each wrapped text as drawn in the dialog is the same text drawn
    // alone at its full height; a cut one shows the field below instead.
    const QImage shown = d.grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (QLabel* l : labels) {
        QLabel alone(l->text());
        alone.setWordWrap(true);
        alone.setFont(l->font());
        alone.setPalette(l->palette());
        alone.setStyleSheet(l->styleSheet());
        alone.setAlignment(l->alignment());
        alone.resize(l->width(), l->heightForWidth(l->width()));
        // Drawn at the same place, so that a fractional device pixel ratio
        // puts the text on the same fractions of pixels.
        QImage expected(shown.size(), QImage::Format_RGB32);
        expected.setDevicePixelRatio(shown.devicePixelRatio());
        expected.fill(d.palette().color(QPalette::Window));
        alone.render(&expected, l->pos(), QRegion(), QWidget::DrawChildren);
        const QRect where = onImage(shown, QRect(l->pos(), alone.size())).adjusted(1, 1, -1, -1);
        QVERIFY2(shown.copy(where) == expected.copy(where), l->objectName().toLatin1());
    }
}

void LayoutTest::largerWindowGrowsTheChartAndListsOnly() {
    WindowUnderTest t;
    MainWindow& w = *t.window;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QSize base = w.size();
    const auto grid = fieldGrid(w);
    auto* list = w.findChild<QListWidget*>("IdLines");
    auto* ids = w.findChild<QListWidget*>("IdList");
    auto* counter = w.findChild<QLineEdit*>("RecordCounter");
    QWidget* client = w.centralWidget();
    const QSize chart = w.chart()->size(), listSize = list->size(), idsSize = ids->size();
    const QPoint counterFromCorner = client->rect().bottomRight() - counter->geometry().bottomRight();

    const QSize more(180, 120);
    w.resize(base + more);
    QTRY_COMPARE(w.size(), base + more);
    QTRY_COMPARE(w.chart()->size(), chart + more);
    // The lists' tab, as the user turns to it.
    w.findChild<QTabWidget*>("FieldTabs")->setCurrentIndex(2);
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
    // Every field name is whole in the list, without a sideways scroll bar.
    auto* list = cw->findChild<QListWidget*>(QStringLiteral("FieldList"));
    QVERIFY(list);
    for (int i = 0; i < list->count(); ++i) {
        const QListWidgetItem* item = list->item(i);
        const int needed = list->sizeHintForIndex(list->model()->index(i, 0)).width();
        QVERIFY2(needed <= list->viewport()->width(), qPrintable(QStringLiteral("%1: %2 px in %3")
                                                                     .arg(item->text())
                                                                     .arg(needed)
                                                                     .arg(list->viewport()->width())));
    }
    QVERIFY(!list->horizontalScrollBar()->isVisible());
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
