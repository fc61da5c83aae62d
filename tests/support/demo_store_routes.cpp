// Demo routes of the store and branch settings: the branch list with its edits and e-mail check,
// the store settings write and the image upload (served back under /uploads/).
#include "support/demo_back_office.h"
#include "support/stand_in_server.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

// The code the demo accepts for any branch's e-mail confirmation.
const QString kDemoVerificationCode = QStringLiteral("123456");

// These three lists decide what a request may write to a branch and which kind of value each key
// takes. A new branch also has all of these keys blanked before the body is applied. The id,
// store_id and is_email_verified are left out on purpose of the copying: the handlers set them
// themselves.
const QStringList kBranchTextKeys = {"name", "address", "phone", "email"};
// Unlike the texts, these do not accept null; an absent key leaves the stored number as it is.
const QStringList kBranchNumberKeys = {"tax_ppn",         "tax_pb1",       "service_fee", "commission_rate",
                                       "map_area_size",   "map_grid_size", "latitude",    "longitude",
                                       "attendance_radius"};
const QStringList kBranchSwitchKeys = {"is_ppn_enabled",
                                       "is_pb1_enabled",
                                       "is_service_fee_enabled",
                                       "is_table_management_enabled",
                                       "is_shift_enabled",
                                       "is_kitchen_display_enabled",
                                       "is_commission_override"};

// Store keys a settings write may change; anything else in the body is ignored.
const QStringList kStoreKeys = {"name",
                                "logo_url",
                                "system_type",
                                "address",
                                "company_name",
                                "npwp",
                                "tax_ppn",
                                "is_ppn_enabled",
                                "tax_pb1",
                                "is_pb1_enabled",
                                "service_fee",
                                "is_service_fee_enabled",
                                "is_table_management_enabled",
                                "is_shift_enabled",
                                "commission_rate",
                                "is_commission_enabled",
                                "late_deduction_amount",
                                "absent_deduction_amount",
                                "is_membership_enabled",
                                "membership_point_rate",
                                "is_pro_retail",
                                "xendit_payout_bank_code",
                                "xendit_payout_account_number",
                                "xendit_payout_account_name"};

// Seeds the list and the id counter together on first use; with the restaurant at id 2, the next
// branch gets 3. Call this before reading next_id, which does not exist until then. The result is
// a copy, so changes go back through saveBranchList().
QJsonArray branchList(DemoBackOffice& demo)
{
    QJsonObject& area = demo.state(QStringLiteral("branches"));
    if (!area.contains(QStringLiteral("items"))) {
        area.insert(QStringLiteral("items"), QJsonArray{demo.branch(), demo.restaurantBranch()});
        area.insert(QStringLiteral("next_id"), demo.restaurantBranch().value(QStringLiteral("id")).toInt() + 1);
    }
    return area.value(QStringLiteral("items")).toArray();
}

// Replaces only the list and leaves next_id and the repeat keys alone. The presence of "items" is
// what marks the area as seeded, so branchList() has to run first, as it does in each handler
// here.
void saveBranchList(DemoBackOffice& demo, const QJsonArray& items)
{
    demo.state(QStringLiteral("branches")).insert(QStringLiteral("items"), items);
}

// Copies the writable keys of a request body over a branch, refusing values of the wrong kind.
std::optional<QString> applyBranchBody(QJsonObject& branch, const QJsonObject& body)
{
    // An error can come after earlier keys were already copied, so the branch passed in may be
    // half changed. Callers hand over a copy and drop it when an error comes back.
    for (const QString& key : kBranchTextKeys) {
        if (!body.contains(key))
            continue;
        const QJsonValue v = body.value(key);
        if (!v.isString() && !v.isNull())
            return QStringLiteral("%1 must be a text").arg(key);
        // Emptied text is stored as null, except for the name. An emptied e-mail therefore stops
        // being a string, and the verification route passes over that branch.
        branch.insert(key, v.isString() && v.toString().isEmpty() && key != QLatin1String("name") ? QJsonValue() : v);
    }
    for (const QString& key : kBranchNumberKeys) {
        if (!body.contains(key))
            continue;
        if (!body.value(key).isDouble())
            return QStringLiteral("%1 must be a number").arg(key);
        branch.insert(key, body.value(key));
    }
    for (const QString& key : kBranchSwitchKeys) {
        if (!body.contains(key))
            continue;
        if (!body.value(key).isBool())
            return QStringLiteral("%1 must be true or false").arg(key);
        branch.insert(key, body.value(key));
    }
    // No value means success; otherwise the caller gets the message to send with a 422.
    return std::nullopt;
}

// Looks at the role alone. The branch edit adds its own test that a manager stays within their own
// branch.
bool mayEditSettings(const DemoBackOffice::Account& account)
{
    return account.role == QLatin1String("owner") || account.role == QLatin1String("manager");
}

// The first file part of a multipart body: its file name and bytes.
std::optional<std::pair<QString, QByteArray>> firstFilePart(const RecordedRequest& request)
{
    // The boundary may stand with or without quotes in the header. Being static, the expression is
    // compiled once.
    static const QRegularExpression boundaryRe(QStringLiteral("boundary=\"?([^\";]+)\"?"));
    const auto match = boundaryRe.match(request.header(QStringLiteral("Content-Type")));
    if (!match.hasMatch())
        return std::nullopt;
    // In the body each delimiter is the header's boundary with two dashes in front.
    const QByteArray boundary = "--" + match.captured(1).toLatin1();
    const QByteArray& body = request.body;
    qsizetype at = body.indexOf(boundary);
    while (at >= 0) {
        // Skips the delimiter and its line break: for the boundary abc, "--abc" is 5 bytes, so the
        // part's headers start 7 bytes on. After the closing delimiter no header block follows,
        // and the search below ends the loop.
        const qsizetype headersStart = at + boundary.size() + 2;
        const qsizetype headersEnd = body.indexOf("\r\n\r\n", headersStart);
        if (headersEnd < 0)
            return std::nullopt;
        const QByteArray headers = body.mid(headersStart, headersEnd - headersStart);
        // The line break before a delimiter belongs to the delimiter, so it is searched for as
        // well and stays out of the file's bytes.
        const qsizetype next = body.indexOf("\r\n" + boundary, headersEnd);
        if (next < 0)
            return std::nullopt;
        const qsizetype nameAt = headers.indexOf("filename=\"");
        // Only a part with a file name counts as a file; plain form fields are passed over. The 10
        // is the length of the searched text, which puts nameStart on the first character of the
        // name.
        if (nameAt >= 0) {
            const qsizetype nameStart = nameAt + 10;
            const QString name = QString::fromUtf8(headers.mid(nameStart, headers.indexOf('"', nameStart) - nameStart));
            // The 4 bytes are the blank line that ends the headers. With headersEnd at 100 and
            // next at 604, the file is the 500 bytes from 104 on.
            return std::make_pair(name, body.mid(headersEnd + 4, next - headersEnd - 4));
        }
        // Steps over the line break so that the position is again on the dashes of a delimiter, as
        // it was for the first part.
        at = next + 2;
    }
    return std::nullopt;
}

// Held in memory and shared by the upload route, which fills it, and the /uploads/ route, which
// reads it. The counter only grows, so each upload gets a number of its own.
struct UploadedFiles {
    QHash<QString, std::pair<QByteArray, QByteArray>> files; // name -> bytes, content type
    int next = 1;
};

const DemoBackOffice::Registration registration([](DemoBackOffice& demo) {
    StandInServer* server = demo.server();
    DemoBackOffice* d = &demo;

    server->on("GET", "/api/branches", [d](const RecordedRequest& request) {
        if (!d->accountFor(request))
            return StandInAnswer::error(401, "Unauthorized");
        return StandInAnswer{200, branchList(*d)};
    });

    server->on("POST", "/api/branches", [d](const RecordedRequest& request) {
        const auto account = d->accountFor(request);
        if (!account)
            return StandInAnswer::error(401, "Unauthorized");
        // Adding a branch is for the owner alone, although managers may edit theirs.
        if (account->role != QLatin1String("owner"))
            return StandInAnswer::error(403, "Only the owner can add branches");
        const QJsonObject body = request.jsonObject();
        // Trimmed only for this check, so a name of nothing but spaces is refused.
        if (body.value("name").toString().trimmed().isEmpty())
            return StandInAnswer::error(422, "Name is required");
        QJsonObject& area = d->state(QStringLiteral("branches"));
        // A repeat under the same Idempotency-Key gets the first branch back and makes no second.
        const QString repeatKey = request.header("Idempotency-Key");
        if (!repeatKey.isEmpty() && area.value("by_key").toObject().contains(repeatKey)) {
            // The key leads to the id of the branch made the first time, and the answer shows that
            // branch as it is now, later edits included. If it has been deleted since, the loop
            // finds nothing and the request goes on to make a new one.
            const int made = area.value("by_key").toObject().value(repeatKey).toInt();
            for (const QJsonValue& item : branchList(*d))
                if (item.toObject().value("id").toInt() == made)
                    return StandInAnswer{201, item.toObject()};
        }
        // Starts from the main branch so that a new one has the same shape, then blanks the
        // writable keys so that none of the main branch's settings carry over.
        QJsonObject branch = d->branch();
        for (const QString& key : kBranchTextKeys)
            branch.insert(key, QJsonValue());
        for (const QString& key : kBranchNumberKeys)
            branch.insert(key, 0.0);
        for (const QString& key : kBranchSwitchKeys)
            branch.insert(key, false);
        // The map gets a usable size instead of the 0 set above. This comes before the body is
        // applied, so sizes sent by the client win.
        branch.insert("map_area_size", 2000.0);
        branch.insert("map_grid_size", 20.0);
        // Checked before an id is taken or the repeat key recorded, so a corrected request may be
        // sent again under the same key.
        if (const auto error = applyBranchBody(branch, body))
            return StandInAnswer::error(422, *error);
        // The order matters: on first use this call seeds next_id, which the next line reads.
        QJsonArray items = branchList(*d);
        const int id = area.value("next_id").toInt();
        area.insert("next_id", id + 1);
        if (!repeatKey.isEmpty()) {
            QJsonObject byKey = area.value("by_key").toObject();
            byKey.insert(repeatKey, id);
            area.insert("by_key", byKey);
        }
        // Replaces the values copied from the main branch; without this the new branch would share
        // its id.
        branch.insert("id", id);
        branch.insert("store_id", d->store().value("id"));
        branch.insert("is_email_verified", false);
        items.append(branch);
        saveBranchList(*d, items);
        return StandInAnswer{201, branch};
    });

    server->on("PUT", "/api/branches/{id}", [d](const RecordedRequest& request) {
        const auto account = d->accountFor(request);
        if (!account)
            return StandInAnswer::error(401, "Unauthorized");
        const int id = request.param("id").toInt();
        // An owner may edit any branch, a manager only the one their account belongs to.
        if (!mayEditSettings(*account) || (account->role == QLatin1String("manager") && account->branchId != id))
            return StandInAnswer::error(403, "You cannot edit this branch");
        QJsonArray items = branchList(*d);
        for (qsizetype i = 0; i < items.size(); ++i) {
            QJsonObject branch = items.at(i).toObject();
            if (branch.value("id").toInt() != id)
                continue;
            // Read before the body is applied, to compare with afterwards. A null e-mail and a
            // missing one both read as empty text.
            const QString oldEmail = branch.value("email").toString();
            if (const auto error = applyBranchBody(branch, request.jsonObject()))
                return StandInAnswer::error(422, *error);
            // Only a real change withdraws the confirmation; sending the same address again keeps
            // it.
            if (branch.value("email").toString() != oldEmail)
                branch.insert("is_email_verified", false);
            items[i] = branch;
            saveBranchList(*d, items);
            // The demo holds its main branch separately from this list, so an edit has to reach
            // both or the two would disagree.
            if (d->branch().value("id").toInt() == id)
                d->setBranch(branch);
            return StandInAnswer{200, branch};
        }
        return StandInAnswer::error(404, "Branch not found");
    });

    server->on("DELETE", "/api/branches/{id}", [d](const RecordedRequest& request) {
        const auto account = d->accountFor(request);
        if (!account)
            return StandInAnswer::error(401, "Unauthorized");
        if (account->role != QLatin1String("owner"))
            return StandInAnswer::error(403, "Only the owner can delete branches");
        const int id = request.param("id").toInt();
        // The demo keeps using its main branch outside this list, and new branches are built from
        // it.
        if (d->branch().value("id").toInt() == id)
            return StandInAnswer::error(400, "The main branch cannot be deleted");
        QJsonArray items = branchList(*d);
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (items.at(i).toObject().value("id").toInt() == id) {
                // next_id is not lowered, so the id of a deleted branch is not given out again.
                items.removeAt(i);
                saveBranchList(*d, items);
                return StandInAnswer{200, QJsonObject{{"message", "Branch deleted"}}};
            }
        }
        return StandInAnswer::error(404, "Branch not found");
    });

    server->on("POST", "/api/branches/verify-email", [d](const RecordedRequest& request) {
        if (!d->accountFor(request))
            return StandInAnswer::error(401, "Unauthorized");
        if (request.jsonObject().value("token").toString() != kDemoVerificationCode)
            return StandInAnswer::error(400, "Invalid or expired verification code");
        QJsonArray items = branchList(*d);
        for (qsizetype i = 0; i < items.size(); ++i) {
            QJsonObject branch = items.at(i).toObject();
            // The request names no branch, so one accepted code confirms every branch that has an
            // e-mail. Branches with a null e-mail are passed over.
            if (branch.value("email").isString()) {
                branch.insert("is_email_verified", true);
                items[i] = branch;
                // Keeps the separately held main branch in step with the list, as the edit route
                // does.
                if (d->branch().value("id") == branch.value("id"))
                    d->setBranch(branch);
            }
        }
        saveBranchList(*d, items);
        return StandInAnswer{200, QJsonObject{{"message", "Email verified"}}};
    });

    server->on("PUT", "/api/store", [d](const RecordedRequest& request) {
        const auto account = d->accountFor(request);
        if (!account)
            return StandInAnswer::error(401, "Unauthorized");
        if (!mayEditSettings(*account))
            return StandInAnswer::error(403, "You cannot change the store settings");
        const QJsonObject body = request.jsonObject();
        // The default only lets a body without a system_type pass the check; it is not written to
        // the store, because the copy below takes keys that are present in the body.
        const QString type = body.value("system_type").toString(QStringLiteral("retail"));
        if (type != QLatin1String("retail") && type != QLatin1String("food_court") && type != QLatin1String("laundry"))
            return StandInAnswer::error(422, "Unknown system type");
        // Changes a copy and sets it as a whole, so store keys outside the list keep their values.
        QJsonObject store = d->store();
        for (const QString& key : kStoreKeys)
            if (body.contains(key))
                store.insert(key, body.value(key));
        d->setStore(store);
        return StandInAnswer{200, store};
    });

    // Both handlers capture this pointer by value, so the files live as long as either handler
    // does.
    auto uploads = std::make_shared<UploadedFiles>();
    server->on("POST", "/api/upload", [d, uploads](const RecordedRequest& request) {
        if (!d->accountFor(request))
            return StandInAnswer::error(401, "Unauthorized");
        const auto file = firstFilePart(request);
        if (!file || file->second.isEmpty())
            return StandInAnswer::error(400, "No image uploaded");
        // A fresh name per upload, as a storage service gives; the sent name only keeps its ending.
        const QString suffix = file->first.section(QLatin1Char('.'), -1);
        // The ending is whatever follows the last dot: the first upload, sent as menu.final.PNG,
        // becomes upload-1.PNG.
        const QString name = QStringLiteral("upload-%1.%2").arg(uploads->next++).arg(suffix);
        // Any ending other than png, in upper or lower case, is served as JPEG.
        const QByteArray type = suffix.compare(QLatin1String("png"), Qt::CaseInsensitive) == 0 ? "image/png" : "image/jpeg";
        uploads->files.insert(name, {file->second, type});
        // The path has to match the route below, which looks the file up by the same name.
        return StandInAnswer{200, QJsonObject{{"url", d->server()->origin() + QStringLiteral("/uploads/") + name}}};
    });

    server->on("GET", "/uploads/{name}", [uploads](const RecordedRequest& request) {
        const auto it = uploads->files.constFind(request.param("name"));
        if (it == uploads->files.constEnd())
            return StandInAnswer::error(404, "Not found");
        // Sends the stored bytes with the content type chosen at upload.
        return StandInAnswer::raw(200, it->first, it->second);
    });
});

} // namespace
