#pragma once

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

#include "core/network/repeat_key.h"
#include "core/providers/provider_container.h"
#include "core/utils/record_list.h"
#include "core/utils/result.h"
#include "features/payment/models/payment_method.h"

class HttpClient;
class QJsonArray;
class Preferences;

// The store's payment methods on the back office, with the last list read kept on the device for
// the till to use while the back office cannot be reached. The copy belongs to one store: it is
// used only while a user of that store is signed in, and dropped on log-out.
class PaymentRepository {
public:
    static constexpr const char* kCachedPaymentMethodsKey = "cached_payment_methods";
    // The store whose list the copy is.
    static constexpr const char* kCachedPaymentMethodsStoreKey = "cached_payment_methods_store_id";

    using StoreIdSource = std::function<std::optional<qint64>()>;

    // storeId: the signed-in user's store (none: no copy is written or read).
    PaymentRepository(std::shared_ptr<HttpClient> client, std::shared_ptr<Preferences> preferences,
                      StoreIdSource storeId);

    // GET /payment-methods; while the back office fails, this store's copy of the last list.
    QCoro::Task<Result<RecordList<PaymentMethod>>> getPaymentMethods(QString token);
    // The method as the back office holds it now (GET /payment-methods, never the copy), for an
    // edit laid over it.
    QCoro::Task<Result<PaymentMethod>> getServerPaymentMethod(QString token, qint64 id);
    // POST /payment-methods {name, type}; `write` carries the key a repeat of it goes under.
    QCoro::Task<Result<PaymentMethod>> createPaymentMethod(QString token, QString name, QString type,
                                                           KeyedWrite write = {});
    // PUT /payment-methods/{id} {name, type, is_enabled}.
    QCoro::Task<Result<PaymentMethod>> updatePaymentMethod(QString token, qint64 id, QString name, QString type,
                                                           bool isEnabled);
    // DELETE /payment-methods/{id}; "Deleted successfully" on any success status.
    QCoro::Task<Result<QString>> deletePaymentMethod(QString token, qint64 id);

    // Forgets the copy (log-out).
    void dropCachedPaymentMethods();

private:
    // Applies a write the back office made to this store's copy (none kept: nothing to do).
    void amendCachedPaymentMethods(const std::function<void(QJsonArray&)>& change);

    std::shared_ptr<HttpClient> m_client;
    std::shared_ptr<Preferences> m_preferences;
    StoreIdSource m_storeId;
};

// Drops the copy when the session ends.
extern const Provider<std::shared_ptr<PaymentRepository>> paymentRepositoryProvider;
