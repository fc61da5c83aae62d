#pragma once

// The written part of the checkout crash trials' child: Pay pressed on the cart panel's state,
// the success dialog closed as a cashier would, then one push; the kill switch counts events
// from the Pay press to the end of that push. Prints "PAY", "DIALOG", "SYNCED" or "SYNC-FAILED"
// and the events for the parent.

#include <QTimer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "features/cart/presentation/cart_view_state.h"
#include "features/order/presentation/order_success_dialog.h"
#include "features/sync/data/sync_repository.h"
#include "support/crash_trials.h"

namespace crash_trials {

// The child's exit code: 0, or 5 when no success dialog showed.
inline int payThenSync(CartViewState& state, QWidget& panel, SyncRepository& sync, qint64 killAt)
{
    KillSwitch killer(killAt);
    say(QStringLiteral("PAY"));
    auto paying = state.checkout();
    QTimer watch;
    bool dialogSeen = false;
    QObject::connect(&watch, &QTimer::timeout, &panel, [&] {
        for (auto* dialog : panel.findChildren<OrderSuccessDialog*>()) {
            if (dialog->isVisible() && !dialogSeen) {
                dialogSeen = true;
                say(QStringLiteral("DIALOG"));
                dialog->doneButton()->click();
            }
        }
    });
    watch.start(1);
    QCoro::waitFor(std::move(paying));
    watch.stop();
    if (!dialogSeen)
        return 5;
    const Result<QString> pushed = QCoro::waitFor(sync.pushData());
    killer.disarm();
    say(pushed ? QStringLiteral("SYNCED") : QStringLiteral("SYNC-FAILED"));
    killer.reportEvents();
    return 0;
}

} // namespace crash_trials
