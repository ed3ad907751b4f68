#include "ui/stretch.h"

#include <algorithm>
#include <vector>

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace orlisk::ui {

namespace {

// One per parent: places the parent's pinned children on each resize.
class PinFilter : public QObject {
public:
    explicit PinFilter(QWidget* parent, QSize base) : QObject(parent), parent_(parent), base_(base) {
        setObjectName(QLatin1String(kName));
        parent->installEventFilter(this);
    }
    void add(QWidget* child, Pins pins) { addAt(child, child->geometry(), pins); }
    // `now` is where the child goes at the parent's present size.
    void addAt(QWidget* child, const QRect& now, Pins pins) {
        QRect base = now;
        const QSize grown = (parent_->size() - base_).expandedTo(QSize(0, 0));
        if (pins & Pin::MoveRight) base.translate(-grown.width(), 0);
        if (pins & Pin::MoveDown) base.translate(0, -grown.height());
        if (pins & Pin::Right) base.setWidth(base.width() - grown.width());
        if (pins & Pin::Bottom) base.setHeight(base.height() - grown.height());
        const auto same = std::find_if(pinned_.begin(), pinned_.end(),
                                       [child](const Pinned& p) { return p.child == child; });
        if (same != pinned_.end())
            *same = {child, base, pins};
        else
            pinned_.push_back({child, base, pins});
        child->setGeometry(now);
    }
    static PinFilter* of(QWidget* parent) {
        // Found by name: without a meta-object of its own, a cast by type would take any QObject.
        return static_cast<PinFilter*>(
            parent->findChild<QObject*>(QLatin1String(kName), Qt::FindDirectChildrenOnly));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent_ && event->type() == QEvent::Resize)
            for (const Pinned& p : pinned_) place(p);
        return false;
    }

private:
    struct Pinned {
        QPointer<QWidget> child;
        QRect base;
        Pins pins;
    };
    void place(const Pinned& p) const {
        if (p.child != nullptr) p.child->setGeometry(pinnedGeometry(p.base, p.pins, base_, parent_->size()));
    }
    static constexpr const char* kName = "orlisk-pins";
    QWidget* parent_;
    QSize base_;
    std::vector<Pinned> pinned_;
};

}  // namespace

QRect pinnedGeometry(const QRect& base, Pins pins, QSize parentBase, QSize parent) {
    // A parent smaller than its base (while a window is first laid out) never
    // shrinks a control below the geometry it was given.
    const int dx = std::max(0, parent.width() - parentBase.width());
    const int dy = std::max(0, parent.height() - parentBase.height());
    QRect r = base;
    if (pins & Pin::MoveRight) r.translate(dx, 0);
    if (pins & Pin::MoveDown) r.translate(0, dy);
    if (pins & Pin::Right) r.setWidth(base.width() + dx);
    if (pins & Pin::Bottom) r.setHeight(base.height() + dy);
    return r;
}

namespace {

PinFilter* filterOf(QWidget* parent, QSize parentBase) {
    PinFilter* filter = PinFilter::of(parent);
    return filter != nullptr ? filter
                             : new PinFilter(parent, parentBase.isValid() ? parentBase : parent->size());
}

}  // namespace

void pinToParent(QWidget* child, Pins pins, QSize parentBase) {
    filterOf(child->parentWidget(), parentBase)->add(child, pins);
}

void placePinned(QWidget* child, const QRect& now, Pins pins) {
    filterOf(child->parentWidget(), QSize())->addAt(child, now, pins);
}

}  // namespace orlisk::ui
