#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QStringList>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "core/utils/record_list.h"
#include "core/providers/provider_container.h"
#include "core/utils/result.h"
#include "features/profile/models/security_event.h"

class HttpClient;

// One page of the security log: the rows in the server's order and its "meta" as received.
struct SecurityLogPage {
    QList<SecurityEvent> data;
    UnreadableRecords unreadable;  // rows that could not be read, named
    QJsonObject meta;

    // The server's count of matching rows on all pages, when "meta" holds an integer "total".
    std::optional<qint64> total() const;
};

struct SecurityLogQuery {
    QDateTime day;                       // its local calendar date is sent
    std::optional<QString> eventType;    // none or empty: all types
    QString ipAddress;                   // empty: any
    int page = 1;
    std::optional<qint64> storeId;
    std::optional<qint64> userId;
};

// Reads the security log through the shared HTTP client (bearer token included).
class SecurityRepository {
public:
    static constexpr int kPageSize = 20;

    explicit SecurityRepository(std::shared_ptr<HttpClient> client);

    // Fails with "Failed to fetch security logs: " and the cause.
    QCoro::Task<Result<SecurityLogPage>> getSecurityLogs(SecurityLogQuery query);

private:
    std::shared_ptr<HttpClient> m_client;
};

extern const Provider<std::shared_ptr<SecurityRepository>> securityRepositoryProvider;
