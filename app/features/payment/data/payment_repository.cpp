/*
 * Reads and writes the store's payment methods over HTTP and keeps the last readable list in the
 * preferences as a fallback. A good read replaces the copy together with the id of its store; a
 * failed read serves the copy when that id equals the signed-in user's store. Create, update and
 * delete go to the server first and patch the copy through amendCachedPaymentMethods after a
 * success. getServerPaymentMethod leaves the copy out altogether. The provider passes the store id
 * as a callback, so the repository follows a change of user without being rebuilt.
 */
#include "features/payment/data/payment_repository.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "core/network/http_client.h"
#include "core/network/network_providers.h"
#include "core/platform/platform_providers.h"
#include "core/platform/preferences.h"
#include "features/auth/providers/auth_providers.h"

const Provider<std::shared_ptr<PaymentRepository>> paymentRepositoryProvider("paymentRepositoryProvider",
                                                                             [](Ref& ref) {
    // The callbacks below run long after this builder has returned, so they capture the container
    // and not ref.
    ProviderContainer* container = &ref.container();
    auto repository = std::make_shared<PaymentRepository>(
        ref.read(dioProvider), ref.read(preferencesProvider), [container]() -> std::optional<qint64> {
            const std::optional<User>& user = container->read(currentUserProvider);
            if (!user || !user->store())
                return std::nullopt;
            return user->store()->id();
        });
    // Another store's methods must not be offered after the next sign-in.
    std::weak_ptr<PaymentRepository> weak = repository;
    // The previous state is kept so that only the step from a token to none drops the copy; a
    // token replaced by another leaves it. It is shared because a lambda's own captured values are
    // const.
    auto signedIn = std::make_shared<bool>(container->read(authTokenProvider).has_value());
    ref.listen(authTokenProvider, [container, weak, signedIn] {
        const bool now = container->read(authTokenProvider).has_value();
        if (*signedIn && !now)
            if (auto r = weak.lock())
                r->dropCachedPaymentMethods();
        *signedIn = now;
    });
    return repository;
});

namespace {

RequestOptions paymentBearer(const QString& token)
{
    RequestOptions options;
    options.headers.set(QString::fromLatin1("Authorization"), QString::fromLatin1("Bearer ") + token);
    return options;
}

Result<RecordList<PaymentMethod>> paymentReadList(const QJsonArray& array)
{
    return readRecordAnswer<PaymentMethod>(array, QStringLiteral("Payment methods"));
}

QString paymentMethodPath(qint64 id)
{
    return QStringLiteral("/payment-methods/%1").arg(id);
}

} // namespace

PaymentRepository::PaymentRepository(std::shared_ptr<HttpClient> client, std::shared_ptr<Preferences> preferences,
                                     StoreIdSource storeId)
    : m_client(std::move(client)), m_preferences(std::move(preferences)), m_storeId(std::move(storeId))
{
}

void PaymentRepository::dropCachedPaymentMethods()
{
    m_preferences->remove(QString::fromLatin1(kCachedPaymentMethodsKey));
    m_preferences->remove(QString::fromLatin1(kCachedPaymentMethodsStoreKey));
}

// Hands the cached array to change for editing in place and writes the result back. The copy must
// belong to the signed-in user's store: otherwise a method saved for store 5 would land in the
// list of store 3. The store key needs no rewrite, having just been found equal.
void PaymentRepository::amendCachedPaymentMethods(const std::function<void(QJsonArray&)>& change)
{
    const QString cacheKey = QString::fromLatin1(kCachedPaymentMethodsKey);
    const std::optional<qint64> store = m_storeId ? m_storeId() : std::nullopt;
    bool read = false;
    // toLongLong gives 0 for a value that is not a number; read keeps that 0 from passing as a
    // store id.
    const qint64 cachedStore = m_preferences->value(QString::fromLatin1(kCachedPaymentMethodsStoreKey)).toLongLong(&read);
    if (!store || !read || cachedStore != *store)
        return;
    const QJsonDocument doc = QJsonDocument::fromJson(m_preferences->string(cacheKey).toUtf8());
    if (!doc.isArray())
        return;
    QJsonArray array = doc.array();
    change(array);
    m_preferences->setValue(cacheKey, QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)));
}

QCoro::Task<Result<RecordList<PaymentMethod>>> PaymentRepository::getPaymentMethods(QString token)
{
    const QString cacheKey = QString::fromLatin1(kCachedPaymentMethodsKey);
    const QString storeKey = QString::fromLatin1(kCachedPaymentMethodsStoreKey);
    // Arguments and tasks as locals: g++ 12 mishandles temporaries inside a co_await expression.
    const QString path = QString::fromLatin1("/payment-methods");
    const QUrlQuery query;
    const RequestOptions options = paymentBearer(token);
    auto task = m_client->get(path, query, options);
    const HttpResult answer = co_await std::move(task);
    const std::optional<qint64> store = m_storeId ? m_storeId() : std::nullopt;
    // A 2xx without a list (an empty body from a proxy, say) tells nothing about the methods: the
    // copy serves as it does when there is no answer.
    const bool noList = answer && !answer->data.isArray();
    // Covers both a failed request and a success whose body is not an array; noList tells them
    // apart further down.
    if (!answer || noList) {
        // Only this store's copy serves.
        const QString cached = m_preferences->string(cacheKey);
        bool sameStore = false;
        const qint64 cachedStore = m_preferences->value(storeKey).toLongLong(&sameStore);
        // The flag so far says that the saved id is a number; now it must also equal the current
        // store. With no store known, nothing is served.
        sameStore = sameStore && store && cachedStore == *store;
        if (sameStore && !cached.isEmpty()) {
            // A copy that does not parse, or whose records cannot be read as a list, falls through
            // to the errors below, so the caller learns why the request failed and not what is
            // wrong with the copy.
            const QJsonDocument doc = QJsonDocument::fromJson(cached.toUtf8());
            if (doc.isArray()) {
                auto list = paymentReadList(doc.array());
                if (list)
                    co_return list;
            }
        }
        // This case has to come first: the answer holds a value here and so has no error to turn
        // into text.
        if (noList)
            co_return Err(QString::fromLatin1("The payment methods answer is not a list"));
        co_return Err(errorTextOf(answer.error(), QString::fromLatin1("Failed to fetch payment methods")));
    }
    const QJsonArray array = answer->data.toArray();
    auto list = paymentReadList(array);
    // The copy is kept as the server sent it, so a method this version cannot read stays in it.
    if (list && store) {
        // List and store id are written together, as readers of the copy check the id before using
        // the list. An answer that cannot be read leaves the former copy in place.
        m_preferences->setValue(cacheKey, QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)));
        m_preferences->setValue(storeKey, *store);
    }
    co_return list;
}

namespace {

// The method a 2xx answer saved. The back office has stored it whatever the body holds: an empty
// or unreadable body gives the method as sent, not an error whose dialog invites a second save
// (a second "QRIS").
PaymentMethod savedMethod(const QJsonValue& body, const PaymentMethod& sent)
{
    // fromJson is strict, so an object without store_id, say, counts as unreadable too. The sent
    // method then comes back: with id 0 after a create, with its real id after an update.
    if (body.isObject())
        if (Result<PaymentMethod> read = PaymentMethod::fromJson(body.toObject()))
            return *read;
    return sent;
}

// Gives the position of the first entry with this id, or -1. An entry that is not an object, or
// has no whole number as id, reads as -1 and so matches no real id.
qsizetype indexOfMethod(const QJsonArray& array, qint64 id)
{
    for (qsizetype i = 0; i < array.size(); ++i)
        if (array[i].toObject().value(QLatin1String("id")).toInteger(-1) == id)
            return i;
    return -1;
}

} // namespace

// Fetches the whole list and picks one entry from it. A failure is reported and not covered by the
// copy, since an edit merged with old values could undo someone else's change. Just the entry
// asked for is parsed, so other unreadable ones do no harm.
QCoro::Task<Result<PaymentMethod>> PaymentRepository::getServerPaymentMethod(QString token, qint64 id)
{
    const QString path = QString::fromLatin1("/payment-methods");
    const QUrlQuery query;
    const RequestOptions options = paymentBearer(token);
    auto task = m_client->get(path, query, options);
    const HttpResult answer = co_await std::move(task);
    if (!answer)
        co_return Err(errorTextOf(answer.error(), QString::fromLatin1("Failed to fetch payment methods")));
    if (!answer->data.isArray())
        co_return Err(QString::fromLatin1("The payment methods answer is not a list"));
    for (const QJsonValue& item : answer->data.toArray())
        if (item.toObject().value(QLatin1String("id")).toInteger(-1) == id)
            co_return PaymentMethod::fromJson(item.toObject());
    co_return Err(QString::fromLatin1("The payment method is no longer at head office"));
}

QCoro::Task<Result<PaymentMethod>> PaymentRepository::createPaymentMethod(QString token, QString name, QString type,
                                                                          KeyedWrite write)
{
    QJsonObject body;
    body.insert(QString::fromLatin1("name"), name);
    body.insert(QString::fromLatin1("type"), type);
    const QString path = QString::fromLatin1("/payment-methods");
    const QJsonValue data(body);
    RequestOptions options = paymentBearer(token);
    setRepeatKey(options, write.key);
    auto task = m_client->post(path, data, options);
    const HttpResult answer = co_await std::move(task);
    if (!answer) {
        // The failure is noted in write, which the caller asks through outcomeUnknown() once this
        // has returned.
        write.noteFailure(answer.error());
        co_return Err(errorTextOf(answer.error(), QString::fromLatin1("Failed to create payment method")));
    }
    // Ids 0 say that the server's own are not known; the test on created.id() below relies on
    // that. is_enabled is not part of the request, so the method counts as enabled when the answer
    // cannot be read.
    const PaymentMethod created = savedMethod(answer->data, PaymentMethod(0, 0, name, type, true));
    // The copy learns the new method now: a read that falls back on it before the next good read
    // (the setup wizard's check among them) must not find the store without it and add another.
    // A method whose id the answer did not give is left to the next read.
    if (created.id() > 0)
        amendCachedPaymentMethods([&created](QJsonArray& array) {
            // A read that ended during the request may have stored the method already; a plain
            // append would then list it twice.
            const qsizetype at = indexOfMethod(array, created.id());
            if (at < 0)
                array.append(created.toJson());
        });
    co_return created;
}

QCoro::Task<Result<PaymentMethod>> PaymentRepository::updatePaymentMethod(QString token, qint64 id, QString name,
                                                                          QString type, bool isEnabled)
{
    QJsonObject body;
    body.insert(QString::fromLatin1("name"), name);
    body.insert(QString::fromLatin1("type"), type);
    body.insert(QString::fromLatin1("is_enabled"), isEnabled);
    const QString path = paymentMethodPath(id);
    const QJsonValue data(body);
    const RequestOptions options = paymentBearer(token);
    auto task = m_client->put(path, data, options);
    const HttpResult answer = co_await std::move(task);
    if (!answer)
        co_return Err(errorTextOf(answer.error(), QString::fromLatin1("Failed to update payment method")));
    const PaymentMethod saved = savedMethod(answer->data, PaymentMethod(id, 0, name, type, isEnabled));
    // A method switched off or renamed reads so from the copy too.
    amendCachedPaymentMethods([id, &saved](QJsonArray& array) {
        const qsizetype at = indexOfMethod(array, id);
        if (at < 0)
            return;
        // Just the three written fields change, so store_id and other keys stay as the server sent
        // them. Putting in saved.toJson() instead could write store_id 0, which is what saved
        // carries when the answer was unreadable.
        QJsonObject kept = array[at].toObject();
        kept.insert(QLatin1String("name"), saved.name());
        kept.insert(QLatin1String("type"), saved.type());
        kept.insert(QLatin1String("is_enabled"), saved.isEnabled());
        // toObject gave a copy, so the changed object has to be put back.
        array[at] = kept;
    });
    co_return saved;
}

QCoro::Task<Result<QString>> PaymentRepository::deletePaymentMethod(QString token, qint64 id)
{
    const QString path = paymentMethodPath(id);
    const RequestOptions options = paymentBearer(token);
    const std::optional<QJsonValue> noBody;
    auto task = m_client->del(path, noBody, options);
    const HttpResult answer = co_await std::move(task);
    if (!answer)
        co_return Err(errorTextOf(answer.error(), QString::fromLatin1("Failed to delete payment method")));
    // A deleted method is not offered from the copy either.
    amendCachedPaymentMethods([id](QJsonArray& array) {
        const qsizetype at = indexOfMethod(array, id);
        // A copy without the method is left as it is.
        if (at >= 0)
            array.removeAt(at);
    });
    co_return QString::fromLatin1("Deleted successfully");
}
