// The one way into the window's store. File load runs, archive ranges and
// live passes each fill the store; only one may hold it at a time, every
// one of them begins and shows its fill here (nothing else empties the
// store), and the items that start a fill are off while any fill holds it.
#pragma once

#include <optional>
#include <string>

#include <QList>
#include <QObject>
#include <QPointer>

#include "model/state.h"

class QAction;

namespace orlisk::ui {

enum class StoreSource { Files, Archive, Live };

class StoreController : public QObject {
    Q_OBJECT

public:
    // The store starts empty, with the catalogue of the fields.
    StoreController(AppState& state, QObject* parent);

    // The source holding the store, if any.
    std::optional<StoreSource> holder() const { return holder_; }
    bool busy() const { return holder_.has_value(); }

    // Takes the store for a source. False, changing nothing, while any
    // source (the same one included) holds it.
    bool claim(StoreSource source);
    // Gives the store back; only its holder can.
    void release(StoreSource source);

    // A fill starts: the store is emptied and every view shows it empty
    // (fillBegun): values, route, time and mask, the Mask/Telemetry lists,
    // the chart and the chart window, the record counter and the status
    // line. Exports are named after `inputPath` from now on (none when it is
    // empty). Only the holder fills.
    void beginFill(const std::string& inputPath);
    // Records were added: the views show them (fillShown), the first field
    // selected after the first records unless the operator has picked one.
    void showFill();

    // Items that start a fill: off while the store is held.
    void addStartItem(QAction* item);
    // Items that end the source's fill: on only while it holds the store.
    void addStopItem(StoreSource source, QAction* item);

    // Holds the store for one scope; false when the claim was refused.
    class Claim {
    public:
        Claim(StoreController& controller, StoreSource source)
            : controller_(controller), source_(source), held_(controller.claim(source)) {}
        ~Claim() {
            if (held_) controller_.release(source_);
        }
        Claim(const Claim&) = delete;
        Claim& operator=(const Claim&) = delete;
        explicit operator bool() const { return held_; }

    private:
        StoreController& controller_;
        StoreSource source_;
        bool held_;
    };

signals:
    void holderChanged();
    void fillBegun();
    void fillShown();

private:
    void enableItems();

    AppState& state_;
    std::optional<StoreSource> holder_;
    QList<QPointer<QAction>> startItems_;
    QList<QPair<StoreSource, QPointer<QAction>>> stopItems_;
};

}  // namespace orlisk::ui
