#include "ui/list_sync.h"

#include <QListWidget>
#include <QScrollBar>

namespace orlisk::ui {

void scrollTogether(QListWidget* ids, QListWidget* lines) {
    for (QListWidget* l : {ids, lines}) l->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    ids->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ids->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QScrollBar* a = ids->verticalScrollBar();
    QScrollBar* b = lines->verticalScrollBar();
    // setValue does not signal an unchanged value, so the two cannot ping-pong.
    QObject::connect(b, &QScrollBar::valueChanged, a, &QScrollBar::setValue);
    QObject::connect(a, &QScrollBar::valueChanged, b, &QScrollBar::setValue);
    QObject::connect(b, &QScrollBar::rangeChanged, a, [a, b] { a->setValue(b->value()); });
    QObject::connect(lines->horizontalScrollBar(), &QScrollBar::rangeChanged, ids, [ids](int, int max) {
        ids->setHorizontalScrollBarPolicy(max > 0 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    });
    // The current row too, so that a key press in either list moves both.
    QObject::connect(ids, &QListWidget::currentRowChanged, lines,
                     [lines](int row) { lines->setCurrentRow(row); });
    QObject::connect(lines, &QListWidget::currentRowChanged, ids,
                     [ids](int row) { ids->setCurrentRow(row); });
}

}  // namespace orlisk::ui
