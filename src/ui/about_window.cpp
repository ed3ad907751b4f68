#include "ui/about_window.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>

#include "ui/artwork.h"
#include "ui/fonts.h"
#include "ui/house_palette.h"
#include "ui/twips.h"

#ifndef ORLISK_VERSION
#define ORLISK_VERSION "0.0.0"
#endif
#ifndef ORLISK_BUILD_DATE
#define ORLISK_BUILD_DATE "unknown"
#endif

namespace orlisk::ui {

namespace {

class Picture : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        paintBeaconPicture(p, rect(), true);
    }
};

QLabel* label(QWidget* parent, const char* name, const QString& text, const QRect& where) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(where);
    return l;
}

}  // namespace

QString AboutWindow::versionLine() {
    return QStringLiteral("Version " ORLISK_VERSION "    (" ORLISK_BUILD_DATE ")");
}

AboutWindow::AboutWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("Info"));
    setWindowTitle(QStringLiteral("Info"));
    setWindowIcon(programIcon());
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_DeleteOnClose);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);
    setFont(sansFont(8.25));

    const Twips tw = Twips::forScreen(screen());
    setFixedSize(tw.size(8565, 4485));

    auto* title =
        label(this, "Label1", QStringLiteral("Orlisk Telemetry Decoder"), tw.rect(120, 120, 3615, 375));
    title->setFont(sansFont(13.5));
    // The project's own notice in place of a maker's: no person, call sign or
    // address belongs here.
    label(this, "Label2", QStringLiteral("Telemetry beacon decoder for the"), tw.rect(120, 600, 3255, 255));
    label(this, "Label3", QStringLiteral("Orlisk CubeSat"), tw.rect(120, 840, 3255, 255));

    auto* versionFrame = new QFrame(this);
    versionFrame->setObjectName(QStringLiteral("Frame1"));
    versionFrame->setFrameShape(QFrame::Box);
    versionFrame->setGeometry(tw.rect(120, 1440, 3375, 615));
    auto* version = new QLabel(versionLine(), versionFrame);
    version->setObjectName(QStringLiteral("Label6"));
    version->setAlignment(Qt::AlignCenter);
    version->setGeometry(tw.rect(120, 240, 3135, 255));

    auto* picture = new Picture(this);
    picture->setObjectName(QStringLiteral("Picture1"));
    picture->setGeometry(tw.rect(3960, 0, 4500, 2700));

    auto* licence = label(
        this, "Label9",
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
    QPalette grey = licence->palette();
    grey.setColor(QPalette::WindowText, kSecondaryText);
    licence->setPalette(grey);
}

}  // namespace orlisk::ui
