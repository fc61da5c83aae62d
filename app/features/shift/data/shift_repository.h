#pragma once

#include <QJsonObject>
#include <QString>

#include <qcoro/qcorotask.h>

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
    // POST /shifts/start {"start_cash", "note"}; the new shift, mirrored locally.
    QCoro::Task<Result<ShiftModel>> startShift(QString token, double startCash, QString note);
    // POST /shifts/end {"end_cash", "note"}; the closed shift, its local row updated (a failed
    // local update is logged: the back office closed the shift all the same).
    QCoro::Task<Result<ShiftModel>> endShift(QString token, double endCash, QString note);

    // The user's newest local row with status "open", none without one.
    QCoro::Task<Result<std::optional<ShiftModel>>> localOpenShift(qint64 userId);
    // The user's local rows still "open" (but `exceptId`) become "closed": the back office says
    // the user has no such open shift. Run on {"shift": null} and on another current shift.
    QCoro::Task<VoidResult> closeLocalOpenShifts(qint64 userId, std::optional<qint64> exceptId);

private:
    QCoro::Task<VoidResult> mirror(ShiftModel shift);

    std::shared_ptr<AppDatabase> m_db;
    std::shared_ptr<HttpClient> m_client;
};

extern const Provider<std::shared_ptr<ShiftRepository>> shiftRepositoryProvider;
