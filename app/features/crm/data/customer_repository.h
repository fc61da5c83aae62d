#pragma once

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

#include "core/providers/provider_container.h"
#include "core/utils/result.h"
#include "features/crm/models/customer.h"

class HttpClient;

// The store's customers on the back office. Every call sends the signed-in user's token itself
// and sends nothing without one.
class CustomerRepository {
public:
    using TokenSource = std::function<std::optional<QString>()>;
    CustomerRepository(std::shared_ptr<HttpClient> client, TokenSource token);

    // GET /customers?search=&page=&limit=: the answer's `data` list (none: empty).
    QCoro::Task<Result<QList<Customer>>> getCustomers(int limit, QString search, int page = 1);

private:
    std::shared_ptr<HttpClient> m_client;
    TokenSource m_token;
};

extern const Provider<std::shared_ptr<CustomerRepository>> customerRepositoryProvider;
