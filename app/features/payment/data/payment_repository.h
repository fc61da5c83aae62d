#pragma once

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

#include "core/providers/provider_container.h"
#include "core/utils/result.h"
#include "features/payment/models/payment_method.h"

class HttpClient;
class Preferences;

// The store's payment methods on the back office, with the last list read kept on the device.
class PaymentRepository {
public:
    static constexpr const char* kCachedPaymentMethodsKey = "cached_payment_methods";

    PaymentRepository(std::shared_ptr<HttpClient> client, std::shared_ptr<Preferences> preferences);

    // GET /payment-methods; while the back office fails, the stored copy of the last list.
    QCoro::Task<Result<QList<PaymentMethod>>> getPaymentMethods(QString token);
    // POST /payment-methods {name, type}.
    QCoro::Task<Result<PaymentMethod>> createPaymentMethod(QString token, QString name, QString type);

private:
    std::shared_ptr<HttpClient> m_client;
    std::shared_ptr<Preferences> m_preferences;
};

extern const Provider<std::shared_ptr<PaymentRepository>> paymentRepositoryProvider;
