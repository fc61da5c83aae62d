#pragma once

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

#include "core/providers/provider_container.h"
#include "core/utils/record_list.h"
#include "core/utils/result.h"
#include "features/auth/models/store.h"
#include "features/auth/models/user.h"

class HttpClient;

// The choices of the security log's store and user filters (platform administrator only):
// the staff list (GET /users) and the store list (GET /admin/stores).
class SecurityFilterRepository {
public:
    explicit SecurityFilterRepository(std::shared_ptr<HttpClient> client);

    // Every user of the answer in its order, or "Failed to fetch users: " and the cause.
    QCoro::Task<Result<RecordList<User>>> getUsers();
    // The first page of stores; the answer's "error" text, the client's message or the cause.
    QCoro::Task<Result<QList<auth::Store>>> getStores(int limit = 100);

private:
    std::shared_ptr<HttpClient> m_client;
};

extern const Provider<std::shared_ptr<SecurityFilterRepository>> securityFilterRepositoryProvider;
