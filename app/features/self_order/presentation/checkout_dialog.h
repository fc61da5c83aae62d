#pragma once

// The kiosk's last step: eat in or take away, an optional free table, pay at the cashier or by
// QRIS, and the order is placed on the back office without a payment. A QRIS payment must be
// reported before the ticket prints. An order placed here and left unpaid is kept for the same
// cart, so trying again pays (or hands to the cashier) that order instead of creating another.

#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

#include "core/providers/provider_container.h"
#include "core/widgets/elided_combo_box.h"
#include "features/printer/models/print_requests.h"
#include "features/self_order/presentation/kiosk_payment_dialog.h"
#include "features/table/models/table_model.h"

class KioskCart;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

// Prints the kiosk ticket; true when it reached a printer. Tests record the requests.
using KioskTicketPrinter = std::function<QCoro::Task<PrintOutcome>(KioskTicketRequest request)>;
extern const Provider<KioskTicketPrinter> kioskTicketPrinterProvider;

// Where the kiosk notes the order whose QRIS payment it awaits (JSON: transaction_id, total):
// written before the wait, removed after it, so a kiosk stopped meanwhile can say at its next
// opening what became of that order.
inline constexpr const char* kKioskPendingPaymentPreference = "kiosk_pending_qris_payment";

// An order the kiosk placed and the customer has not finished paying.
struct KioskPlacedOrder {
    QString transactionId;
    QString orderType;
    std::optional<TableModel> table;
    std::optional<QString> floorName;
    // Its QRIS invoice still open from an earlier try.
    self_order::KioskInvoiceSlot invoice = std::make_shared<std::optional<self_order::KioskInvoice>>();
};
using KioskPlacedOrderSlot = std::shared_ptr<std::optional<KioskPlacedOrder>>;

// The cart changed or the customer went: the placed order is no longer this cart's, and its open
// invoice is closed at the gateway so nobody pays it by its old code.
void forgetKioskPlacedOrder(ProviderContainer& container, const KioskPlacedOrderSlot& placed);

class CheckoutDialog : public QDialog {
    Q_OBJECT
public:
    // `placed`: the kiosk's unpaid order for this cart, shared with the screen, which forgets it
    // when the cart changes.
    CheckoutDialog(ProviderContainer& container, const KioskCart& items, qint64 branchId, std::function<void()> onSuccess,
                   KioskPlacedOrderSlot placed, QWidget* parent = nullptr);
    ~CheckoutDialog() override;

    double _total() const;
    double _itemCount() const;
    QList<TableModel> _filteredTables() const;

    QString orderType() const { return _orderType; }
    std::optional<QString> paymentType() const { return _paymentType; }
    const std::optional<TableModel>& selectedTable() const { return _selectedTable; }
    const std::optional<FloorModel>& selectedFloor() const { return _selectedFloor; }
    const QList<FloorModel>& floors() const { return _floors; }
    bool isSubmitting() const { return _isSubmitting; }
    bool hasLoaded() const { return m_loaded; }

    QPushButton* placeOrderButton() const { return m_place; }
    QPushButton* dineInTile() const { return m_dineIn; }
    QPushButton* takeAwayTile() const { return m_takeAway; }
    QPushButton* cashierTile() const { return m_cashier; }
    QPushButton* onlineTile() const { return m_online; }
    ElidedComboBox* tableBox() const { return m_tableBox; }
    QList<QPushButton*> floorChips() const { return m_floorChips; }
    QWidget* tableSection() const { return m_tableSection; }
    QLabel* countLabel() const { return m_count; }
    QToolButton* closeButton() const { return m_close; }

    void chooseOrderType(const QString& type);
    void choosePaymentType(const QString& type);
    void chooseFloor(std::optional<FloorModel> floor);
    void chooseTable(std::optional<TableModel> table);

    QCoro::Task<> _loadData();
    QCoro::Task<> _submitOrder();

    void done(int result) override;

Q_SIGNALS:
    void loaded();
    void submitFinished();

private:
    void build();
    void refresh();
    // The dialog as tall as its content, at most nine tenths of the screen.
    void fitHeight();
    void rebuildFloorChips();
    void rebuildTableBox();
    void finishSubmit();
    void showError(const QString& text);

    ProviderContainer& m_container;
    const KioskCart& m_items;
    QVBoxLayout* m_summary = nullptr;
    qint64 m_branchId;
    std::function<void()> m_onSuccess;
    KioskPlacedOrderSlot m_placed;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    QString _orderType = QStringLiteral("take_away");
    std::optional<TableModel> _selectedTable;
    QList<TableModel> _tables;
    QList<FloorModel> _floors;
    std::optional<FloorModel> _selectedFloor;
    std::optional<QString> _paymentType;
    bool _isSubmitting = false;
    bool m_loaded = false;

    QLabel* m_count = nullptr;
    QWidget* m_scroll = nullptr;
    QWidget* m_bodyWidget = nullptr;
    QWidget* m_header = nullptr;
    QWidget* m_footer = nullptr;
    QToolButton* m_close = nullptr;
    QPushButton* m_dineIn = nullptr;
    QPushButton* m_takeAway = nullptr;
    QWidget* m_tableSection = nullptr;
    QWidget* m_floorArea = nullptr;
    QWidget* m_floorRow = nullptr;
    QList<QPushButton*> m_floorChips;
    ElidedComboBox* m_tableBox = nullptr;
    QPushButton* m_cashier = nullptr;
    QPushButton* m_online = nullptr;
    QLabel* m_total = nullptr;
    QPushButton* m_place = nullptr;
    bool m_fillingTables = false;
    bool m_closed = false;  // closed by the customer or by a placed order
};
