#pragma once

#include <QDialog>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

#include "features/order/providers/pending_orders_provider.h"

class ProviderContainer;
class QLabel;
class QScrollArea;
class QVBoxLayout;

// The held carts: one card per cart with Resume (closes with that cart) and Delete (removes it at
// once, the dialog stays). Closing it any other way answers nothing. It never touches the cart.
class PendingOrdersDialog : public QDialog {
    Q_OBJECT
public:
    explicit PendingOrdersDialog(ProviderContainer& container, QWidget* parent = nullptr);

    // Opens the dialog and waits: the held cart to resume, or nothing.
    static QCoro::Task<std::optional<PendingOrder>> show(ProviderContainer& container, QWidget* parent);

    const std::optional<PendingOrder>& chosen() const { return m_chosen; }

private:
    void rebuild();
    QWidget* makeCard(const PendingOrder& order);

    ProviderContainer& m_container;
    QLabel* m_subtitle = nullptr;
    QScrollArea* m_scroll = nullptr;
    std::optional<PendingOrder> m_chosen;
};
