#pragma once

#include <QJsonObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

#include "core/providers/provider_container.h"
#include "core/utils/result.h"
#include "features/shift/models/shift_model.h"

class AppDatabase;
class HttpClient;

// The back office's cashier shifts, with a local mirror of them in the `shifts` table so that the
// cashier's open shift is still known while the back office cannot be reached.
class ShiftRepository {
public:
    ShiftRepository(std::shared_ptr<AppDatabase> db, std::shared_ptr<HttpClient> client);

    // GET /shifts/current: the answer object (keys "shift", "current_sales", "expected_cash"),
    // none when the answer has no body. When the back office cannot be reached (no answer, or a
    // 5xx) and a userId is given, {"shift": ...} of that user's newest open local row. A refusal
    // (401, 403, any 4xx) never falls back: it is the server's word on this user.
    QCoro::Task<Result<std::optional<QJsonObject>>> getCurrentShift(QString token,
                                                                    std::optional<qint64> userId = std::nullopt);
    // POST /shifts/start {"start_cash", "note"}; the new shift, mirrored locally. Any 2xx is an
    // opened shift: none when its body is not a readable record; a failed mirror write is logged.
    QCoro::Task<Result<std::optional<ShiftModel>>> startShift(QString token, double startCash, QString note);
    // POST /shifts/end {"end_cash", "note"}; the closed shift, its local row updated. Any 2xx is a
    // closed shift: none when its body is not a readable record; a failed local update is logged.
    QCoro::Task<Result<std::optional<ShiftModel>>> endShift(QString token, double endCash, QString note);

    // The user's newest local row with status "open", none without one.
    QCoro::Task<Result<std::optional<ShiftModel>>> localOpenShift(qint64 userId);
    // The user's local rows still "open" (but `exceptId`) become "closed": the back office says
    // the user has no such open shift. Run on {"shift": null} and on another current shift.
    QCoro::Task<VoidResult> closeLocalOpenShifts(qint64 userId, std::optional<qint64> exceptId);

    // Told of every answer showing that the user asked about has no open shift.
    void setNoOpenShiftListener(std::function<void()> listener) { m_noOpenShift = std::move(listener); }

private:
    QCoro::Task<VoidResult> mirror(ShiftModel shift);

    std::function<void()> m_noOpenShift;
    std::shared_ptr<AppDatabase> m_db;
    std::shared_ptr<HttpClient> m_client;
};

extern const Provider<std::shared_ptr<ShiftRepository>> shiftRepositoryProvider;
