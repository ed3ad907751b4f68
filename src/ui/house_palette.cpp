#include "ui/house_palette.h"

#include <QApplication>
#include <QEvent>
#include <QStyleHints>
#include <QToolTip>
#include <vector>

namespace orlisk::ui {

namespace {

HouseColours lightColours() {
    HouseColours c;
    c.form = QColor(240, 240, 240);
    c.field = Qt::white;
    c.text = Qt::black;
    // Grey, yet dark enough to read at 4.5:1 on the form and on white.
    c.secondaryText = QColor(96, 96, 96);
    c.disabledText = QColor(110, 110, 110);
    c.accentText = QColor(0, 0, 128);
    c.errorText = QColor(180, 0, 0);
    c.badField = QColor(255, 215, 215);
    c.highlight = QColor(0, 90, 180);
    // Blue, as a selection is everywhere else: a yellow box would read as a
    // yellow limit level.
    c.selectedBox = QColor(214, 232, 255);
    c.yellowBox = QColor(255, 214, 10);  // 13:1 with black
    c.yellowBoxText = Qt::black;
    c.redBox = QColor(192, 24, 24);  // 5.9:1 with white
    c.redBoxText = Qt::white;
    c.yellowCount = QColor(102, 68, 0);  // 7.6:1 on the form
    c.redCount = QColor(160, 0, 0);
    c.chartBack = c.form;
    c.plotBack = Qt::white;
    c.axis = Qt::black;
    c.grid = QColor(200, 200, 200);
    c.barFill = QColor(40, 100, 170);
    c.barEdge = QColor(20, 55, 110);
    c.line = QColor(40, 100, 170);
    c.marker = QColor(220, 60, 20, 200);
    // A darker amber than the boxes' yellow: a thin line of that yellow all
    // but vanishes on white.
    c.yellowLimitLine = QColor(166, 112, 0);
    c.redLimitLine = QColor(192, 24, 24);
    // The orange a little darker than it was: 3:1 on the white plot.
    c.fieldColours = {QColor(40, 100, 170), QColor(200, 110, 0), QColor(40, 150, 60), QColor(150, 60, 170)};
    // The orange and green lines are too light for text on the light grey.
    c.fieldTexts = {QColor(40, 100, 170), QColor(150, 80, 0), QColor(30, 115, 45), QColor(150, 60, 170)};
    return c;
}

// Not the light palette turned over: a dark grey form rather than black,
// text a little below white, and every colour lifted until it reads on the
// dark grounds as its light twin does on the light ones.
HouseColours darkColours() {
    HouseColours c;
    c.form = QColor(43, 43, 46);
    c.field = QColor(30, 30, 33);
    c.text = QColor(232, 232, 232);  // 11.5:1 on the form
    // 5:1 on the tab pages, which the style draws lighter than the form.
    c.secondaryText = QColor(200, 200, 200);
    c.disabledText = QColor(128, 128, 128);
    c.accentText = QColor(160, 200, 255);
    c.errorText = QColor(255, 120, 110);  // 5.5:1
    c.badField = QColor(110, 30, 30);
    c.highlight = QColor(90, 160, 255);
    c.selectedBox = QColor(28, 56, 96);  // 9.6:1 with the text
    c.yellowBox = QColor(235, 190, 20);  // 11.9:1 with black, 3.3:1 apart from the red
    c.yellowBoxText = Qt::black;
    c.redBox = QColor(196, 32, 32);  // 5.9:1 with white
    c.redBoxText = Qt::white;
    c.yellowCount = QColor(240, 190, 40);  // 8.1:1 on the form
    c.redCount = QColor(255, 120, 110);    // 5.5:1
    c.chartBack = c.form;
    c.plotBack = QColor(24, 24, 26);
    c.axis = QColor(200, 200, 200);
    c.grid = QColor(70, 70, 74);
    c.barFill = QColor(86, 150, 220);
    c.barEdge = QColor(160, 200, 245);
    c.line = QColor(100, 165, 235);
    c.marker = QColor(255, 120, 60);
    c.yellowLimitLine = QColor(230, 180, 0);
    c.redLimitLine = QColor(255, 90, 90);
    c.fieldColours = {QColor(100, 165, 235), QColor(240, 160, 40), QColor(90, 200, 110),
                      QColor(200, 130, 230)};
    c.fieldTexts = c.fieldColours;  // 5.2:1 and more on the form
    return c;
}

QPalette paletteOf(const HouseColours& c, Scheme scheme) {
    const bool dark = scheme == Scheme::Dark;
    QPalette p(c.form, c.form);
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool off = g == QPalette::Disabled;
        const QColor text = off ? c.disabledText : c.text;
        p.setColor(g, QPalette::Window, c.form);
        p.setColor(g, QPalette::WindowText, text);
        p.setColor(g, QPalette::Base, off ? c.form : c.field);
        p.setColor(g, QPalette::AlternateBase, dark ? QColor(38, 38, 41) : QColor(233, 233, 233));
        p.setColor(g, QPalette::Text, text);
        p.setColor(g, QPalette::PlaceholderText, c.disabledText);
        p.setColor(g, QPalette::Button, dark ? QColor(60, 60, 64) : c.form);
        p.setColor(g, QPalette::ButtonText, text);
        p.setColor(g, QPalette::BrightText, Qt::white);
        p.setColor(g, QPalette::Light, dark ? QColor(88, 88, 94) : QColor(Qt::white));
        p.setColor(g, QPalette::Midlight, dark ? QColor(72, 72, 77) : QColor(227, 227, 227));
        p.setColor(g, QPalette::Mid, dark ? QColor(36, 36, 38) : QColor(160, 160, 160));
        p.setColor(g, QPalette::Dark, dark ? QColor(22, 22, 24) : QColor(105, 105, 105));
        p.setColor(g, QPalette::Shadow, dark ? QColor(0, 0, 0) : QColor(64, 64, 64));
        const QColor highlight = dark ? QColor(38, 110, 200) : QColor(0, 90, 180);  // 5:1 with white
        p.setColor(g, QPalette::Highlight,
                   off ? (dark ? QColor(70, 70, 74) : QColor(200, 200, 200)) : highlight);
        p.setColor(g, QPalette::HighlightedText, off ? c.text : QColor(Qt::white));
        p.setColor(g, QPalette::Link, dark ? QColor(130, 180, 255) : QColor(0, 0, 220));
        p.setColor(g, QPalette::LinkVisited, dark ? QColor(200, 150, 255) : QColor(110, 0, 150));
        p.setColor(g, QPalette::ToolTipBase, dark ? QColor(60, 60, 64) : QColor(255, 255, 220));
        p.setColor(g, QPalette::ToolTipText, dark ? QColor(240, 240, 240) : c.text);
    }
    return p;
}

// A platform theme gives some classes palettes of their own (a dark GTK
// theme's menu bar, tabs, labels); each is replaced, or it would keep the
// theme's text on the form's background.
constexpr std::array<const char*, 23> kThemedClasses{"QAbstractButton", "QPushButton",
                                                     "QToolButton",     "QCheckBox",
                                                     "QRadioButton",    "QLabel",
                                                     "QGroupBox",       "QTabBar",
                                                     "QTabWidget",      "QMenu",
                                                     "QMenuBar",        "QLineEdit",
                                                     "QTextEdit",       "QTextControl",
                                                     "QPlainTextEdit",  "QAbstractItemView",
                                                     "QHeaderView",     "QMessageBoxLabel",
                                                     "QComboBox",       "QAbstractSpinBox",
                                                     "QDockWidget",     "QStatusBar",
                                                     "QScrollBar"};

// The scheme in use and the widgets that follow it.
class Theme : public QObject {
public:
    static Theme& get() {
        static Theme* theme = new Theme(qApp);
        return *theme;
    }

    Scheme scheme = Scheme::Light;
    ThemeChoice choice = ThemeChoice::Desktop;

    // The desktop's palette: what the application had before the program
    // set its own, or has been given since.
    QPalette desktopPalette() {
        const QPalette now = QGuiApplication::palette();
        if (!oursSet_ || !(now == ours_)) desktop_ = now;
        return desktop_;
    }

    void apply(ThemeChoice c) {
        choice = c;
        scheme = schemeFor(c);
        applying_ = true;
        const QPalette p = housePalette(scheme);
        QApplication::setPalette(p);
        for (const char* cls : kThemedClasses) QApplication::setPalette(p, cls);
        QToolTip::setPalette(p);
        // As Qt keeps them, to tell them from palettes given later.
        ours_ = QGuiApplication::palette();
        for (std::size_t i = 0; i < kThemedClasses.size(); ++i)
            oursByClass_[i] = QApplication::palette(kThemedClasses[i]);
        oursSet_ = true;
        // Qt posts the change to each window; sent now, every widget has the
        // new palette before the repaints below read it, and the switch is
        // drawn at once.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            QEvent change(QEvent::ApplicationPaletteChange);
            QCoreApplication::sendEvent(w, &change);
        }
        applying_ = false;
        // A copy: a repaint may make widgets that follow the theme in turn.
        const std::vector<Follower> now = followers_;
        for (const Follower& f : now) f.paint();
    }

    void follow(QObject* owner, const std::function<void()>& paint) {
        followers_.push_back({owner, paint});
        connect(owner, &QObject::destroyed, this, [this, owner] {
            std::erase_if(followers_, [owner](const Follower& f) { return f.owner == owner; });
        });
        paint();
    }

private:
    explicit Theme(QObject* parent) : QObject(parent) {
        qApp->installEventFilter(this);
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
        connect(QGuiApplication::styleHints(), &QStyleHints::colorSchemeChanged, this, [this] {
            if (choice == ThemeChoice::Desktop) apply(choice);
        });
#endif
    }

    bool oursInPlace() const {
        if (!(QGuiApplication::palette() == ours_)) return false;
        for (std::size_t i = 0; i < kThemedClasses.size(); ++i)
            if (!(QApplication::palette(kThemedClasses[i]) == oursByClass_[i])) return false;
        return true;
    }

    // Palettes given to the application or its classes later (a desktop
    // theme's new ones) are replaced by the program's again; with Desktop
    // chosen, in the new desktop's scheme.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange && oursSet_ && !applying_ &&
            !oursInPlace()) {
            if (!(QGuiApplication::palette() == ours_)) desktop_ = QGuiApplication::palette();
            apply(choice);
        }
        return false;
    }

    struct Follower {
        QObject* owner;
        std::function<void()> paint;
    };
    std::vector<Follower> followers_;
    QPalette ours_;
    std::array<QPalette, kThemedClasses.size()> oursByClass_;
    QPalette desktop_;
    bool oursSet_ = false;
    bool applying_ = false;
};

}  // namespace

const HouseColours& houseColours(Scheme scheme) {
    static const HouseColours light = lightColours();
    static const HouseColours dark = darkColours();
    return scheme == Scheme::Dark ? dark : light;
}

const HouseColours& houseColours() {
    return houseColours(schemeInUse());
}

QPalette housePalette(Scheme scheme) {
    return paletteOf(houseColours(scheme), scheme);
}

QPalette housePalette() {
    return housePalette(schemeInUse());
}

Scheme schemeInUse() {
    return qApp != nullptr ? Theme::get().scheme : Scheme::Light;
}

Scheme desktopScheme() {
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    switch (QGuiApplication::styleHints()->colorScheme()) {
        case Qt::ColorScheme::Dark:
            return Scheme::Dark;
        case Qt::ColorScheme::Light:
            return Scheme::Light;
        default:
            break;
    }
#endif
    const QPalette p = Theme::get().desktopPalette();
    return p.color(QPalette::Window).lightness() < p.color(QPalette::WindowText).lightness() ? Scheme::Dark
                                                                                             : Scheme::Light;
}

Scheme schemeFor(ThemeChoice choice) {
    switch (choice) {
        case ThemeChoice::Light:
            return Scheme::Light;
        case ThemeChoice::Dark:
            return Scheme::Dark;
        case ThemeChoice::Desktop:
            break;
    }
    return desktopScheme();
}

ThemeChoice themeChoiceInUse() {
    return Theme::get().choice;
}

void useTheme(ThemeChoice choice) {
    Theme::get().apply(choice);
}

void useHousePalette() {
    Theme::get().apply(Theme::get().choice);
}

void setTextColour(QWidget* w, const QColor& c) {
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, c);
    p.setColor(QPalette::Text, c);
    w->setPalette(p);
}

void followTheme(QObject* owner, const std::function<void()>& paint) {
    Theme::get().follow(owner, paint);
}

}  // namespace orlisk::ui
