#include "features/cart/providers/cart_provider.h"

#include <QJsonArray>
#include <QTimer>

#include <qcoro/qcorosignal.h>

#include <algorithm>

#include "core/database/app_database.h"
#include "core/network/json_text.h"
#include "core/platform/platform_providers.h"
#include "core/session/user_choices.h"
#include "core/services/web_socket_service.h"
#include "features/auth/models/user.h"
#include "features/auth/providers/auth_providers.h"
#include "features/cart/data/cart_fees.h"
#include "features/product/data/product_repository.h"
#include "l10n/app_localizations.h"

const NotifierProvider<CartNotifier> cartProvider("cartProvider", [](Ref& ref) {
    // A cart belongs to the user and store that filled it: signing out or changing store empties it.
    (void)ref.read(userChoicesProvider);
    return std::make_shared<CartNotifier>(ref.container());
});

const StateProvider<double> cartRoundingProvider(QStringLiteral("cartRoundingProvider"), 0.0);

namespace {

const L10nTable cartTexts({
    {"cartLoadedOrderFixed",
     "Kiosk order #%1 is paid as it was ordered: its lines cannot be changed. Clear the cart to sell something else.",
     "Pesanan kiosk #%1 dibayar sesuai pesanannya: isinya tidak dapat diubah. Kosongkan keranjang untuk menjual yang lain."},
});

} // namespace

static const UserChoice cartChoice(cartProvider, [](ProviderContainer& c) { c.read(cartProvider).clearCart(); });

// The end of one queued operation; its caller waits on it.
class CartOpCompletion : public QObject {
    Q_OBJECT
public:
    bool finished = false;
    VoidResult result;

    void complete(VoidResult r)
    {
        if (finished)
            return;
        finished = true;
        result = std::move(r);
        Q_EMIT completed();
    }

Q_SIGNALS:
    void completed();
};

namespace {

const QString kCartCfdPath = QStringLiteral("/ws/cfd");

// The line itself, else the same line as an earlier queued operation left it.
int cartIndexOf(const QList<CartItem>& lines, const CartItem& line)
{
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i] == line)
            return i;
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].lineId() == line.lineId())
            return i;
    return -1;
}

bool cartHasProduct(const QList<CartItem>& lines, qint64 productId)
{
    return std::any_of(lines.begin(), lines.end(),
                       [productId](const CartItem& l) { return l.product().id() == productId; });
}

// Only lines of a product that is not sold at an open price follow the tiers.
bool cartNeedsTiers(const QList<CartItem>& lines, qint64 productId)
{
    return std::any_of(lines.begin(), lines.end(), [productId](const CartItem& l) {
        return l.product().id() == productId && !l.product().isOpenPrice();
    });
}

QList<CartItem> cartWithout(const QList<CartItem>& lines, const CartItem& line)
{
    QList<CartItem> out;
    out.reserve(lines.size());
    for (const CartItem& l : lines)
        if (!(l == line) && l.lineId() != line.lineId())
            out.append(l);
    return out;
}

} // namespace

CartNotifier::CartNotifier(ProviderContainer& container) : m_container(container)
{
    // A change made while the socket was down never reached the display: each time the socket
    // opens, the display gets the cart as it is now (an empty one after a finished sale).
    m_cfd = m_container.read(webSocketServiceProvider(kCartCfdPath));
    connect(m_cfd.get(), &WebSocketService::opened, this, [this] { _broadcastCart(true); });
    // A display that (re)connects asks its own till for the cart: it cannot know what it missed.
    // The back office relays to every till of the branch; only the till named answers.
    connect(m_cfd.get(), &WebSocketService::messageReceived, this, [this](const QJsonObject& message) {
        if (message.value(QLatin1String("type")).toString() == QLatin1String("cart_request")
            && message.value(QLatin1String("till_id")).toString() == tillId())
            _broadcastCart(true);
    });
    // The socket closes with the session: the display must not keep the signed-out cashier's lines.
    connect(m_cfd.get(), &WebSocketService::sessionEnding, this, [this] { _sendToDisplay({}, true); });
    // The customer, a promotion or the user change the charges without a change of lines. The
    // fee map watches this cart, so it is read only once the cart exists.
    QTimer::singleShot(0, this, [this] {
        if (!m_container.isDestroying())
            m_container.listen(cartFeesProvider, this, [this] {
                (void)m_container.read(cartFeesProvider);  // built again, so the next change is heard
                _broadcastCart();
            });
            m_container.listen(cartRoundingProvider, this, [this] { _broadcastCart(); });
    });
}

CartNotifier::~CartNotifier()
{
    *m_alive = false;
    // Callers still waiting hear that their change did not happen.
    for (const Pending& op : m_queue)
        op.done->complete(Err(QStringLiteral("The cart was closed")));
}

double CartNotifier::totalAmount() const
{
    return cartTotalOf(state());
}

std::optional<QString> CartNotifier::changeRefusal() const
{
    if (!m_loadedTransactionId)
        return std::nullopt;
    return AppLocalizations::forMessages().text("cartLoadedOrderFixed").arg(m_loadedTransactionId->left(8).toUpper());
}

QCoro::Task<VoidResult> CartNotifier::enqueue(Apply apply, bool changesLines)
{
    auto done = std::make_shared<CartOpCompletion>();
    m_queue.push_back(Pending{std::move(apply), done, changesLines});
    pump();
    // Only `done` is touched from here on: the notifier may be gone when this resumes.
    if (!done->finished)
        co_await qCoro(done.get(), &CartOpCompletion::completed);
    VoidResult result = done->result;
    co_return result;
}

void CartNotifier::pump()
{
    if (m_running)
        return;
    m_running = true;
    drain();
}

void CartNotifier::finish(const Pending& op, VoidResult result)
{
    if (!result)
        Q_EMIT operationFailed(result.error());
    op.done->complete(std::move(result));
}

QCoro::Task<> CartNotifier::drain()
{
    const LifetimeGuard alive{m_alive, m_container.aliveFlag()};
    while (!m_queue.empty()) {
        const Pending op = m_queue.front();
        // A loaded kiosk order is booked at the back office as it was ordered; paying a changed
        // cart for it would charge lines the order never gets (nor the kitchen, nor the stock).
        if (op.changesLines) {
            if (const std::optional<QString> refusal = changeRefusal()) {
                m_queue.pop_front();
                finish(op, Err(*refusal));
                continue;
            }
        }
        Step step = op.apply(state());
        if (!step.lines) {
            m_queue.pop_front();
            finish(op, {});
            continue;
        }
        QList<CartItem> lines = std::move(*step.lines);
        std::optional<QString> failure;
        for (const qint64 productId : std::as_const(step.repriceProducts)) {
            if (!cartNeedsTiers(lines, productId))
                continue;
            if (!m_tiers.contains(productId)) {
                watchTierTable();
                auto repository = m_container.read(productRepositoryProvider);
                auto task = repository->getWholesalePrices(productId);
                const Result<QList<WholesalePrice>> rows = co_await std::move(task);
                if (!*alive)
                    co_return;
                if (!rows) {
                    failure = rows.error();
                    break;
                }
                QList<CartTier> tiers;
                tiers.reserve(rows->size());
                for (const WholesalePrice& row : *rows)
                    tiers.append(CartTier{row.minQuantity(), row.price()});
                m_tiers.insert(productId, tiers);
            }
            lines = repriceFromTiers(lines, productId, m_tiers.value(productId));
        }
        m_queue.pop_front();
        if (failure) {
            finish(op, Err(*failure));
            continue;
        }
        // A cart emptied line by line holds nothing of a loaded self-order any more: the next
        // sale rung up in it is its own, not that order's payment.
        if (lines.isEmpty() && !state().isEmpty())
            m_loadedTransactionId.reset();
        if (step.clearsAll) {
            ++m_freshStarts;
            m_loadedTransactionId.reset();
            QHash<qint64, QList<CartTier>> kept;
            for (const qint64 productId : std::as_const(step.repriceProducts))
                if (m_tiers.contains(productId))
                    kept.insert(productId, m_tiers.value(productId));
            m_tiers = std::move(kept);
        }
        // Tiers are kept only while their product is in the cart, so a later sale reads them fresh.
        for (auto it = m_tiers.begin(); it != m_tiers.end();) {
            if (step.repriceProducts.contains(it.key()) && !cartHasProduct(lines, it.key()))
                it = m_tiers.erase(it);
            else
                ++it;
        }
        setState(std::move(lines));
        _broadcastCart();
        finish(op, {});
    }
    m_running = false;
}

void CartNotifier::watchTierTable()
{
    if (m_watchingTiers)
        return;
    m_watchingTiers = true;
    // A catalogue refresh that changes tiers applies from the next change of the cart.
    auto db = m_container.read(databaseProvider);
    connect(db.get(), &AppDatabase::tableChanged, this, [this](const QString& table) {
        if (table == QLatin1String("wholesale_prices"))
            m_tiers.clear();
    });
}

QList<CartItem> CartNotifier::repriceFromTiers(const QList<CartItem>& lines, qint64 productId,
                                               const QList<CartTier>& tiers)
{
    double counted = 0;
    bool any = false;
    for (const CartItem& l : lines) {
        if (l.product().id() != productId || l.product().isOpenPrice())
            continue;
        any = true;
        counted += l.quantity() * l.conversionFactor();
    }
    if (!any)
        return lines;
    std::optional<double> tierPrice;
    for (const CartTier& tier : tiers)
        if (tier.minQuantity <= counted)
            tierPrice = tier.price;
    QList<CartItem> out;
    out.reserve(lines.size());
    for (const CartItem& l : lines) {
        if (l.product().id() != productId || l.product().isOpenPrice() || l.hasTypedPrice()) {
            out.append(l);
            continue;
        }
        if (tierPrice)
            out.append(l.withTierPrice(*tierPrice * l.conversionFactor()));
        else if (l.isTierPrice())
            out.append(l.withoutOverridePrice());
        else
            out.append(l);
    }
    return out;
}

QCoro::Task<VoidResult> CartNotifier::addToCart(product::Product product, CartAddOptions o)
{
    return enqueue([product = std::move(product), o](const QList<CartItem>& current) -> Step {
        const bool openPrice = product.isOpenPrice();
        const std::optional<qint64> unitId =
            o.selectedUnit ? std::optional<qint64>(o.selectedUnit->id()) : std::nullopt;
        int match = -1;
        for (int i = 0; i < current.size(); ++i) {
            const CartItem& l = current[i];
            if (l.product().id() == product.id() && l.serialNumber() == o.serialNumber
                && l.batchNumber() == o.batchNumber && l.unitId() == unitId && !l.note()
                // An open price typed differently is another line, not more of the first.
                && (!openPrice || l.overridePrice() == o.overridePrice)) {
                match = i;
                break;
            }
        }
        QList<CartItem> lines = current;
        if (match < 0) {
            // A serial number names one item: its line always holds exactly one.
            const double quantity = o.serialNumber ? 1.0 : o.quantity;
            lines.append(CartItem(product, quantity, o.serialNumber, o.batchNumber, o.selectedUnit,
                                  o.overridePrice, std::nullopt));
        } else if (o.serialNumber) {
            return {};  // a serial-numbered item is in the cart once
        } else {
            lines[match] = lines[match].copyWith({.quantity = lines[match].quantity() + o.quantity});
        }
        return {std::move(lines), {product.id()}};
    }, true);
}

QCoro::Task<VoidResult> CartNotifier::updateQuantity(CartItem line, double quantity)
{
    return enqueue([line = std::move(line), quantity](const QList<CartItem>& current) -> Step {
        if (quantity <= 0)
            return {cartWithout(current, line), {line.product().id()}};
        const int index = cartIndexOf(current, line);
        if (index < 0)
            return {};
        // One serial, one item: a second unit is a second scan with its own serial.
        if (current[index].serialNumber() && quantity != 1.0)
            return {};
        QList<CartItem> lines = current;
        lines[index] = current[index].copyWith({.quantity = quantity});
        return {std::move(lines), {line.product().id()}};
    }, true);
}

QCoro::Task<VoidResult> CartNotifier::updateUnit(CartItem line, ProductUnit unit)
{
    return enqueue([line = std::move(line), unit = std::move(unit)](const QList<CartItem>& current) -> Step {
        const int index = cartIndexOf(current, line);
        if (index < 0)
            return {};
        const CartItem old = current[index];
        const CartItem changed = old.copyWith({.selectedUnit = unit}).withoutOverridePrice();
        QList<CartItem> lines = cartWithout(current, old);
        int match = -1;
        for (int i = 0; i < lines.size(); ++i) {
            const CartItem& l = lines[i];
            if (l.product().id() == changed.product().id() && l.unitId() == changed.unitId()
                && l.serialNumber() == changed.serialNumber() && l.batchNumber() == changed.batchNumber()
                && l.note() == changed.note()) {
                match = i;
                break;
            }
        }
        if (match < 0)
            lines.append(changed);
        else
            lines[match] = lines[match].copyWith({.quantity = lines[match].quantity() + changed.quantity()});
        return {std::move(lines), {changed.product().id()}};
    }, true);
}

QCoro::Task<VoidResult> CartNotifier::updateNote(CartItem line, std::optional<QString> note)
{
    return enqueue([line = std::move(line), note = std::move(note)](const QList<CartItem>& current) -> Step {
        const int at = cartIndexOf(current, line);
        if (at < 0)
            return {};
        const CartItem& old = current[at];
        const CartItem edited = old.copyWith({.note = note});
        int other = -1;
        for (int i = 0; i < current.size(); ++i) {
            const CartItem& l = current[i];
            if (i != at && !(l == old) && l.product().id() == edited.product().id() && l.unitId() == edited.unitId()
                && l.serialNumber() == edited.serialNumber() && l.batchNumber() == edited.batchNumber()
                && l.note() == edited.note()) {
                other = i;
                break;
            }
        }
        QList<CartItem> lines = current;
        if (other < 0) {
            lines[at] = edited;
        } else {
            lines[other] = lines[other].copyWith({.quantity = lines[other].quantity() + edited.quantity()});
            lines.removeAt(at);
        }
        return {std::move(lines), {edited.product().id()}};
    }, true);
}

QCoro::Task<VoidResult> CartNotifier::replaceLines(QList<CartItem> held)
{
    return enqueue([held = std::move(held)](const QList<CartItem>&) -> Step {
        QList<qint64> products;
        for (const CartItem& l : held)
            if (!products.contains(l.product().id()))
                products.append(l.product().id());
        return {held, products, true};
    });
}

void CartNotifier::removeFromCart(CartItem line)
{
    auto task = enqueue([line = std::move(line)](const QList<CartItem>& current) -> Step {
        return {cartWithout(current, line), {line.product().id()}};
    }, true);
    Q_UNUSED(task);
}

QCoro::Task<VoidResult> CartNotifier::settled()
{
    // Queued behind every operation called so far; changes nothing itself.
    return enqueue([](const QList<CartItem>&) -> Step { return {}; });
}

void CartNotifier::removeSold(QList<CartItem> sold)
{
    auto task = enqueue([sold = std::move(sold)](const QList<CartItem>& current) -> Step {
        QList<CartItem> lines;
        QList<qint64> products;
        for (const CartItem& line : current) {
            double left = line.quantity();
            for (const CartItem& s : sold)
                if (s.lineId() == line.lineId())
                    left -= s.quantity();
            if (!products.contains(line.product().id()))
                products.append(line.product().id());
            if (left > 1e-9) {
                // Raised while the sale was being paid: the part not paid for stays.
                lines.append(left == line.quantity() ? line : line.copyWith({.quantity = left}));
            }
        }
        return {std::move(lines), products, true};
    });
    Q_UNUSED(task);
}

void CartNotifier::clearCart()
{
    auto task = enqueue([](const QList<CartItem>&) -> Step { return {QList<CartItem>(), {}, true}; });
    Q_UNUSED(task);
}

namespace {

// The charges of the display's message, in their order; every one is sent, 0 when not charged.
struct CfdCharge {
    const char* key;
    double value;
};
QList<CfdCharge> cfdCharges(const QList<CartItem>& lines, const CartFees* fees, double rounding)
{
    const double subtotal = cartTotalOf(lines);
    // An empty cart shows nothing to pay, not a fee alone.
    const CartFees none{.total = subtotal};
    const CartFees& f = fees && !lines.isEmpty() ? *fees : none;
    return {{"subtotal", subtotal},
            {"membership_discount", f.membershipDiscount},
            {"promotion_discount", f.promotionDiscount},
            {"tax_ppn", f.taxPpn},
            {"tax_pb1", f.taxPb1},
            {"tax", f.taxPpn + f.taxPb1},
            {"service_fee", f.serviceFee},
            {"rounding", lines.isEmpty() ? 0.0 : rounding},
            {"total", f.total + (lines.isEmpty() ? 0.0 : rounding)}};
}

} // namespace

QJsonObject CartNotifier::cartUpdateMessage(const QList<CartItem>& lines, const CartFees* fees, double rounding,
                                            const QString& tillId)
{
    QJsonArray items;
    for (const CartItem& line : lines)
        items.append(line.toJson());
    QJsonObject data;
    data.insert(QStringLiteral("items"), items);
    for (const CfdCharge& charge : cfdCharges(lines, fees, rounding))
        data.insert(QLatin1String(charge.key), charge.value);
    QJsonObject message;
    message.insert(QStringLiteral("type"), QStringLiteral("cart_update"));
    message.insert(QStringLiteral("till_id"), tillId);
    message.insert(QStringLiteral("data"), data);
    return message;
}

QByteArray CartNotifier::cartUpdateText(const QList<CartItem>& lines, const CartFees* fees, double rounding,
                                        const QString& tillId)
{
    // Assembled from each line's own encoded text: a change re-encodes only the lines it made.
    QByteArray text;
    qsizetype size = 256;
    for (const CartItem& line : lines)
        size += line.jsonText().size() + 1;
    text.reserve(size);
    text.append(R"({"type":"cart_update","till_id":)").append(encodeJson(QJsonValue(tillId)));
    text.append(R"(,"data":{"items":[)");
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            text.append(',');
        text.append(lines[i].jsonText());
    }
    text.append(']');
    for (const CfdCharge& charge : cfdCharges(lines, fees, rounding))
        text.append(",\"").append(charge.key).append("\":").append(encodeJson(QJsonValue(charge.value)));
    text.append("}}");
    return text;
}

const QString& CartNotifier::tillId()
{
    // Read once a display is to be told: a cart that never reaches one needs no id.
    if (m_tillId.isEmpty())
        m_tillId = m_container.read(tillIdProvider);
    return m_tillId;
}

void CartNotifier::_broadcastCart(bool always)
{
    _sendToDisplay(state(), always);
}

void CartNotifier::_sendToDisplay(const QList<CartItem>& lines, bool always)
{
    // Dropped while the socket is closed; sent again whole when it opens.
    if (!m_cfd->isOpen())
        return;
    const CartFees fees = readCartFees(m_container, cartTotalOf(lines));
    QByteArray text = cartUpdateText(lines, &fees, m_container.read(cartRoundingProvider), tillId());
    if (!always && text == m_lastSentToDisplay)
        return;
    m_cfd->sendText(text);
    m_lastSentToDisplay = std::move(text);
}

#include "cart_provider.moc"
