#include "ui/store_controller.h"

#include <QAction>

#include "ui/main_window.h"

namespace orlisk::ui {

StoreController::StoreController(MainWindow& window) : QObject(&window), window_(window) {
    setObjectName(QStringLiteral("StoreController"));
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
    AppState& state = window_.state_;
    initCatalogue(state);
    // What the lists and the decode dump showed belongs to the earlier fill.
    state.lastDecode = LastDecode{};
    state.idList.clear();
    state.idLines.clear();
    state.load.currentInputPath = inputPath;
    window_.showEmptyState();
    window_.setStatusText(QString());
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
    for (const QPointer<QAction>& a : startItems_)
        if (a != nullptr) a->setEnabled(!busy());
    for (const auto& [source, a] : stopItems_)
        if (a != nullptr) a->setEnabled(holder_ == source);
    window_.setAcceptDrops(!busy());
}

}  // namespace orlisk::ui
