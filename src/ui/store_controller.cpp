/*
 * Decides which source holds the window's store and keeps the start and stop items in step with
 * it. claim takes the store only while nobody holds it, and release works only for the holder.
 * Each change re-enables the items and emits holderChanged. beginFill calls initCatalogue again,
 * clears the last decode and the ID lists, records the input path and emits fillBegun. Items are
 * held through QPointer, so actions deleted elsewhere are skipped.
 */
#include "ui/store_controller.h"

#include <QAction>

namespace orlisk::ui {

StoreController::StoreController(AppState& state, QObject* parent) : QObject(parent), state_(state) {
    setObjectName(QStringLiteral("StoreController"));
    initCatalogue(state_);
}

bool StoreController::claim(StoreSource source) {
    if (holder_) return false;
    holder_ = source;
    enableItems();
    emit holderChanged();
    return true;
}

void StoreController::release(StoreSource source) {
    if (holder_ != source) return;
    holder_.reset();
    enableItems();
    emit holderChanged();
}

void StoreController::beginFill(const std::string& inputPath) {
    initCatalogue(state_);
    // What the lists and the decode dump showed belongs to the earlier fill.
    state_.lastDecode = LastDecode{};
    state_.idList.clear();
    state_.idLines.clear();
    state_.load.currentInputPath = inputPath;
    emit fillBegun();
}

void StoreController::showFill() {
    emit fillShown();
}

void StoreController::addStartItem(QAction* item) {
    startItems_.push_back(item);
    enableItems();
}

void StoreController::addStopItem(StoreSource source, QAction* item) {
    stopItems_.push_back({source, item});
    enableItems();
}

void StoreController::enableItems() {
    // Start items are on only while no source holds the store, and each stop item is on only while
    // its own source does.
    for (const QPointer<QAction>& a : startItems_)
        if (a != nullptr) a->setEnabled(!busy());
    for (const auto& [source, a] : stopItems_)
        if (a != nullptr) a->setEnabled(holder_ == source);
}

}  // namespace orlisk::ui
