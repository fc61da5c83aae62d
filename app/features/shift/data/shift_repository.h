#pragma once

#include <QJsonObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "core/providers/provider_container.h"
#include "core/utils/result.h"

class HttpClient;

// The back office's cashier shifts.
class ShiftRepository {
public:
    explicit ShiftRepository(std::shared_ptr<HttpClient> client);

    // GET /shifts/current: the answer object (keys "shift", "current_sales", "expected_cash"),
    // none when the answer has no body.
    QCoro::Task<Result<std::optional<QJsonObject>>> getCurrentShift(QString token,
                                                                    std::optional<qint64> userId = std::nullopt);

private:
    std::shared_ptr<HttpClient> m_client;
};

extern const Provider<std::shared_ptr<ShiftRepository>> shiftRepositoryProvider;
