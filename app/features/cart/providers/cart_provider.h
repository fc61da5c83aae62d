#pragma once

// The one cart of the till: an ordered list of lines in memory, published to every screen that
// watches cartProvider and sent whole to this till's customer display ("cart_update" on /ws/cfd,
// naming the till) after every change, with the charges the cart panel shows (discounts, taxes,
// fee and the total from the same fee rule). It is sent again when the till's socket opens, when the display asks
// ("cart_request" naming this till), and emptied just before a sign-out closes the socket.
//
// Operations are applied one after another in the order they were called: each one starts from
// the list the previous one left, so a scan that arrives while a quantity change is still
// reading its tiers is applied after it, not over it. Wholesale tiers are read from the local
// database once per product while the product is in the cart (again after the tier table
// changes).

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "core/providers/provider_container.h"
#include "core/utils/result.h"
#include "features/cart/models/cart_item.h"

class WebSocketService;
class CartOpCompletion;
struct CartFees;

// addToCart's named values.
struct CartAddOptions {
    double quantity = 1;
    std::optional<ProductUnit> selectedUnit{};
    std::optional<QString> serialNumber{};
    std::optional<QString> batchNumber{};
    std::optional<double> overridePrice{};  // a price typed at the till (open-price products)
};

// One wholesale tier as the cart keeps it: the base-unit price from minQuantity base units on.
struct CartTier {
    double minQuantity = 0;
    double price = 0;
};

class CartNotifier : public StateNotifier<QList<CartItem>> {
    Q_OBJECT
public:
    explicit CartNotifier(ProviderContainer& container);
    ~CartNotifier() override;

    // Each completes once its change is the cart's state (or failed, leaving the cart as it was).
    QCoro::Task<VoidResult> addToCart(product::Product product, CartAddOptions options = {});
    // 0 or less removes the line. A serial-numbered line holds one item: any other quantity
    // above 0 is refused (nothing changes).
    QCoro::Task<VoidResult> updateQuantity(CartItem line, double quantity);
    // The line drops its override price and merges into an equal line, else moves to the end.
    QCoro::Task<VoidResult> updateUnit(CartItem line, ProductUnit unit);
    // An absent note keeps the old one.
    QCoro::Task<VoidResult> updateNote(CartItem line, std::optional<QString> note);
    // The cart becomes exactly these lines (a held cart taken back), re-priced.
    QCoro::Task<VoidResult> replaceLines(QList<CartItem> lines);

    // Return at once; the change follows in its turn.
    void removeFromCart(CartItem line);
    // Empties the cart and forgets the loaded self-order transaction.
    void clearCart();
    // After a sale: takes out what was sold (matched line by line, by quantity), keeps whatever
    // was added meanwhile, and forgets the loaded self-order transaction.
    void removeSold(QList<CartItem> sold);
    // Completes once every operation called before it has been applied.
    QCoro::Task<VoidResult> settled();

    double totalAmount() const;

    // Counts the carts begun afresh: emptied, left by a finished sale (what came meanwhile may
    // stay) or replaced whole by a held cart. What belonged to one sale ends when it changes.
    quint64 freshStarts() const { return m_freshStarts; }

    const std::optional<QString>& loadedTransactionId() const { return m_loadedTransactionId; }
    // Why the lines cannot be changed now (a loaded kiosk order is paid as it was ordered; only
    // clearing the cart, or taking a held cart back, ends it), or none. Adding, removing and
    // changing a line are refused with this text meanwhile.
    std::optional<QString> changeRefusal() const;
    void setLoadedTransactionId(std::optional<QString> id) { m_loadedTransactionId = std::move(id); }

    // A sale of this cart is being paid (from the pay action until its success dialog shows):
    // the selling screen adds nothing meanwhile. It ends by itself when `payer` goes.
    void setPayer(QObject* payer) { m_payer = payer; }
    QObject* payer() const { return m_payer; }
    bool isBeingPaid() const { return !m_payer.isNull(); }

    // True while operations wait or run.
    bool isBusy() const { return m_running || !m_queue.empty(); }

    // The customer display's message for these lines and their charges (none given: the line
    // sum alone), from the till `tillId`, and the same as the JSON text sent. An empty cart
    // carries no charge.
    static QJsonObject cartUpdateMessage(const QList<CartItem>& lines, const CartFees* fees = nullptr,
                                         double rounding = 0, const QString& tillId = {});
    static QByteArray cartUpdateText(const QList<CartItem>& lines, const CartFees* fees = nullptr, double rounding = 0,
                                     const QString& tillId = {});

    // The re-pricing of one product's lines from its tiers (ascending by minQuantity). A price
    // typed at the till and open-price lines stay; every other line follows the tier reached by
    // the product's counted base quantity, or its list price when no tier is reached.
    static QList<CartItem> repriceFromTiers(const QList<CartItem>& lines, qint64 productId,
                                            const QList<CartTier>& tiers);

Q_SIGNALS:
    // An operation failed (a tier look-up of the local database); the cart stayed as it was.
    void operationFailed(const QString& error);

private:
    struct Step {
        std::optional<QList<CartItem>> lines;   // none: nothing changes and nothing is sent
        QList<qint64> repriceProducts{};
        bool clearsAll = false;
    };
    using Apply = std::function<Step(const QList<CartItem>&)>;
    struct Pending {
        Apply apply;
        std::shared_ptr<CartOpCompletion> done;
        bool changesLines = false;  // a cashier's change of the lines, refused while an order is loaded
    };

    QCoro::Task<VoidResult> enqueue(Apply apply, bool changesLines = false);
    void pump();
    QCoro::Task<> drain();
    void finish(const Pending& op, VoidResult result);
    // `always`: also when the display already got this very text.
    void _broadcastCart(bool always = false);
    void _sendToDisplay(const QList<CartItem>& lines, bool always);
    void watchTierTable();
    const QString& tillId();

    ProviderContainer& m_container;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::deque<Pending> m_queue;
    bool m_running = false;
    std::optional<QString> m_loadedTransactionId;
    QHash<qint64, QList<CartTier>> m_tiers;  // products in the cart -> their tiers
    std::shared_ptr<WebSocketService> m_cfd;
    QByteArray m_lastSentToDisplay;
    QString m_tillId;
    bool m_watchingTiers = false;
    quint64 m_freshStarts = 0;
    QPointer<QObject> m_payer;
};

// The app's one cart, created on first use and kept for the whole run.
extern const NotifierProvider<CartNotifier> cartProvider;

// The cash rounding the till's payment rows give the sale now (0 or negative; 0 without cash):
// set by the cart panel, so the customer display's Total is the panel's.
extern const StateProvider<double> cartRoundingProvider;
