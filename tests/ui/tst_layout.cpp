// Nothing of the window is clipped: every caption, value, unit, the record
// counter and the labels fit their boxes with the fonts the system has, and
// the window fits the screen. CTest runs this at 96, 120 and 144 DPI and on a
// 1366x768 laptop screen (the offscreen platform's screen settings).
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QtTest>

#include "ui/about_window.h"
#include "ui/chart_source.h"
#include "ui/go_to_dialog.h"
#include "ui/layout_fit.h"
#include "ui/twips.h"
#include "ui_test_support.h"

using namespace orlisk;
using namespace orlisk::ui;
using namespace orlisk::ui::test;

namespace {

int advance(const QWidget* w, const QString& text) {
    return QFontMetrics(w->font()).horizontalAdvance(text);
}

}  // namespace

class LayoutTest : public QObject {
    Q_OBJECT

private slots:
    void everyTextFitsItsBox();
    void windowFitsTheScreen();
    void factorShrinksOnlyWhereTheWindowWouldNotFit_data();
    void factorShrinksOnlyWhereTheWindowWouldNotFit();
    void dialogTextsShowWhole();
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
    const QScreen* screen = w.screen();
    const QSize available = screen->availableGeometry().size();
    QVERIFY2(
        w.frameGeometry().width() <= available.width() && w.frameGeometry().height() <= available.height(),
        qPrintable(QStringLiteral("%1x%2 on %3x%4")
                       .arg(w.frameGeometry().width())
                       .arg(w.frameGeometry().height())
                       .arg(available.width())
                       .arg(available.height())));
    QCOMPARE(w.minimumSize(), w.maximumSize());  // still fixed-size
    QCOMPARE(w.centralWidget()->size(), w.twips().size(10530, 10170));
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

QTEST_MAIN(LayoutTest)
#include "tst_layout.moc"
