#include "ui/house_palette.h"

#include <QApplication>
#include <QToolTip>

namespace orlisk::ui {

QPalette housePalette() {
    const QColor text(Qt::black);
    const QColor disabledText(110, 110, 110);
    QPalette p(QColor(240, 240, 240), kFormBackground);
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool off = g == QPalette::Disabled;
        p.setColor(g, QPalette::Window, kFormBackground);
        p.setColor(g, QPalette::WindowText, off ? disabledText : text);
        p.setColor(g, QPalette::Base, off ? kFormBackground : QColor(Qt::white));
        p.setColor(g, QPalette::AlternateBase, QColor(233, 233, 233));
        p.setColor(g, QPalette::Text, off ? disabledText : text);
        p.setColor(g, QPalette::PlaceholderText, disabledText);
        p.setColor(g, QPalette::Button, kFormBackground);
        p.setColor(g, QPalette::ButtonText, off ? disabledText : text);
        p.setColor(g, QPalette::BrightText, Qt::white);
        p.setColor(g, QPalette::Light, Qt::white);
        p.setColor(g, QPalette::Midlight, QColor(227, 227, 227));
        p.setColor(g, QPalette::Mid, QColor(160, 160, 160));
        p.setColor(g, QPalette::Dark, QColor(105, 105, 105));
        p.setColor(g, QPalette::Shadow, QColor(64, 64, 64));
        p.setColor(g, QPalette::Highlight, off ? QColor(200, 200, 200) : QColor(0, 90, 180));
        p.setColor(g, QPalette::HighlightedText, off ? text : QColor(Qt::white));
        p.setColor(g, QPalette::Link, QColor(0, 0, 220));
        p.setColor(g, QPalette::LinkVisited, QColor(110, 0, 150));
        p.setColor(g, QPalette::ToolTipBase, QColor(255, 255, 220));
        p.setColor(g, QPalette::ToolTipText, text);
    }
    return p;
}

void useHousePalette() {
    const QPalette p = housePalette();
    QApplication::setPalette(p);
    // A platform theme gives some classes palettes of their own (a dark GTK
    // theme's menu bar, tabs, labels); each is replaced, or it would keep
    // the theme's text on the form's background.
    for (const char* cls : {"QAbstractButton", "QPushButton",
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
                            "QScrollBar"})
        QApplication::setPalette(p, cls);
    QToolTip::setPalette(p);
}

}  // namespace orlisk::ui
