/*
 * Builds the program's Info window: a fixed-size top-level window whose title, version box, beacon
 * picture, licence text and Close button sit at twip rectangles scaled for the window's screen.
 * The version line is fixed at compile time from ORLISK_VERSION and ORLISK_BUILD_DATE. The window
 * deletes itself when closed, by the button or by Escape, and sets its background and licence
 * colours in the callback it hands to followTheme.
 */
#include "ui/about_window.h"

#include <algorithm>

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include "ui/artwork.h"
#include "ui/fonts.h"
#include "ui/house_palette.h"
#include "ui/twips.h"

#ifndef ORLISK_VERSION
// Fallbacks so the file builds without the build-supplied macros; the window then shows these
// values.
#define ORLISK_VERSION "0.0.0"
#endif
#ifndef ORLISK_BUILD_DATE
#define ORLISK_BUILD_DATE "unknown"
#endif

namespace orlisk::ui {

namespace {

// Paints the beacon artwork over its whole rectangle on every repaint, so its size is whatever
// geometry the constructor gives it.
class Picture : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        paintBeaconPicture(p, rect(), true);
    }
};

// A child label with an object name and a fixed rectangle; the parent owns it, so callers never
// delete it.
QLabel* label(QWidget* parent, const char* name, const QString& text, const QRect& where) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(where);
    return l;
}

}  // namespace

QString AboutWindow::versionLine() {
    // Adjacent literals are joined at compile time, so both macros must expand to string literals;
    // with the fallbacks this reads "Version 0.0.0    (unknown)".
    return QStringLiteral("Version " ORLISK_VERSION "    (" ORLISK_BUILD_DATE ")");
}

AboutWindow::AboutWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("Info"));
    setWindowTitle(QStringLiteral("Info"));
    setWindowIcon(programIcon());
    // Replaces the flags given to the constructor: with CustomizeWindowHint only the title and
    // close button are shown, no minimise or maximise.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Any close, Escape included, destroys the window, so a caller's pointer to it is dangling
    // afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setAutoFillBackground(true);
    setFont(sansFont(8.25));

    // Uses the screen the window is on while it is being built.
    const Twips tw = Twips::forScreen(screen());
    // Room below the notice for the Close button.
    setFixedSize(tw.size(8565, 4965));

    auto* title =
        label(this, "TitleLabel", QStringLiteral("Orlisk Telemetry Decoder"), tw.rect(120, 120, 3615, 375));
    title->setFont(sansFont(13.5));
    // The project's own notice in place of a maker's: no person, call sign or
    // address belongs here.
    label(this, "PurposeLabel", QStringLiteral("Telemetry beacon decoder for the"),
          tw.rect(120, 600, 3255, 255));
    label(this, "SatelliteLabel", QStringLiteral("Orlisk CubeSat"), tw.rect(120, 840, 3255, 255));

    auto* versionFrame = new QFrame(this);
    versionFrame->setObjectName(QStringLiteral("VersionFrame"));
    versionFrame->setFrameShape(QFrame::Box);
    versionFrame->setGeometry(tw.rect(120, 1440, 3375, 615));
    auto* version = new QLabel(versionLine(), versionFrame);
    version->setObjectName(QStringLiteral("VersionLabel"));
    version->setAlignment(Qt::AlignCenter);
    // The rectangle is relative to the frame, its parent, not to the window.
    version->setGeometry(tw.rect(120, 240, 3135, 255));

    auto* picture = new Picture(this);
    picture->setObjectName(QStringLiteral("Picture"));
    picture->setGeometry(tw.rect(3960, 0, 4500, 2700));

    auto* licence = label(
        this, "LicenceLabel",
        QStringLiteral("This program is free software: you can redistribute it and/or modify it under the "
                       "terms of the GNU General Public License as published by the Free Software "
                       "Foundation, either version 3 of the License, or (at your option) any later "
                       "version (GPL-3.0-or-later).\n"
                       "This program is distributed in the hope that it will be useful, but WITHOUT ANY "
                       "WARRANTY; without even the implied warranty of MERCHANTABILITY or FITNESS FOR A "
                       "PARTICULAR PURPOSE. See the GNU General Public License for more details."),
        tw.rect(120, 2880, 8295, 1455));
    licence->setWordWrap(true);
    licence->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    licence->setFont(arialFont(8.25));
    // A sheet lighter than the form in the light scheme, darker in the dark.
    followTheme(this, [this, licence] {
        QPalette pal = palette();
        pal.setColor(QPalette::Window, houseColours().field);
        setPalette(pal);
        setTextColour(licence, houseColours().secondaryText);
    });

    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("CloseButton"));
    QRect r = tw.rect(7200, 4440, 1215, 375);
    // A wider caption than the layout's grows the button leftwards.
    r.setLeft(std::min(r.left(), r.right() + 1 - close->sizeHint().width()));
    r.setTop(std::min(r.top(), r.bottom() + 1 - close->sizeHint().height()));
    close->setGeometry(r);
    close->setDefault(true);
    close->setFocus();
    connect(close, &QPushButton::clicked, this, &QWidget::close);
}

void AboutWindow::keyPressEvent(QKeyEvent* event) {
    // Escape closes like the button; every other key goes to QWidget.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace orlisk::ui
