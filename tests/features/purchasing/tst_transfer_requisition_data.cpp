// Transfer and requisition records and their data access, and the demo back office moving a
// transfer and a requisition through all their states.

#include <QJsonArray>
#include <QJsonObject>
#include <QTimeZone>
#include <QtTest>

#include "features/purchasing/data/purchase_repository.h"
#include "features/purchasing/data/requisition_repository.h"
#include "features/purchasing/data/supplier_repository.h"
#include "features/purchasing/purchasing_fixture.h"

namespace {

// The base record already carries what the fallback checks need: a null source branch, a first
// line without a product name and a second without a quantity. Keys in extra overwrite the base
// ones, since insert replaces a key that is present. A key can't be taken away like this, so cases
// that need one missing call remove on the result.
QJsonObject transferJson(QJsonObject extra = {})
{
    QJsonObject t{{"id", 7},
                  {"source_branch_id", 3},
                  {"source_branch", QJsonValue::Null},
                  {"destination_branch_id", 1},
                  {"destination_branch", QJsonObject{{"id", 1}, {"name", "Pusat"}}},
                  {"reference_number", "TRF-0007"},
                  {"status", "pending"},
                  {"items", QJsonArray{QJsonObject{{"id", 1}, {"product_id", 9}, {"quantity", 5}},
                                       QJsonObject{{"id", 2}, {"product_id", 4}, {"product", QJsonObject{{"name", "Gula"}}}}}}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        t.insert(it.key(), it.value());
    return t;
}

// Same overlay as transferJson. The base has neither a reference number nor a branch object, so an
// unchanged record already exercises both fallbacks, and its created_at ends in Z so that it reads
// as UTC.
QJsonObject requisitionJson(QJsonObject extra = {})
{
    QJsonObject r{{"id", 12},
                  {"branch_id", 3},
                  {"status", "requested"},
                  {"created_at", "2026-03-07T07:05:09Z"},
                  {"items", QJsonArray{QJsonObject{{"id", 1}, {"product_id", 9}, {"quantity", 2.5}}}}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        r.insert(it.key(), it.value());
    return r;
}

} // namespace

// One object runs through all the slots, so the fixture is a plain member that is set up and torn
// down around them. Reader tests feed JSON straight to fromJson; request tests register answers on
// f.server, call a repository from f.container and then look at what the server received.
class TestTransferRequisitionData : public QObject {
    Q_OBJECT
    PurchasingFixture f;

    // Looked up in the container at each use, so no reference outlives the setUp it came from.
    TransferRepository& transfers() { return *f.container->read(transferRepositoryProvider); }
    RequisitionRepository& requisitions() { return *f.container->read(requisitionRepositoryProvider); }

private Q_SLOTS:
    // QtTest calls init and cleanup around each test function and also around each data row, so
    // the rows of transferReaderRefuses don't share a fixture run.
    void init() { f.setUp(); }
    void cleanup() { f.tearDown(); }

    void transferReaderFallsBack()
    {
        // An explicit null for shipped_at must read like a value not given; a number in the same
        // place is refused further down.
        const auto t = StockTransfer::fromJson(transferJson({{"shipped_at", QJsonValue::Null}}));
        QVERIFY(t.has_value());
        // With no branch object the name is built from source_branch_id, here 3. The line with
        // product_id 9 gets its name the same way, and the line without a quantity reads as 0
        // instead of failing the transfer.
        QCOMPARE(t->sourceBranchName, QStringLiteral("Branch #3"));
        QCOMPARE(t->destinationBranchName, QStringLiteral("Pusat"));
        QCOMPARE(t->items.size(), 2);
        QCOMPARE(t->items[0].productName, QStringLiteral("Product #9"));
        QCOMPARE(t->items[0].quantity, 5.0);
        QCOMPARE(t->items[1].productName, QStringLiteral("Gula"));
        QCOMPARE(t->items[1].quantity, 0.0);
        QVERIFY(!t->note);
        // Leaving out items gives an empty list, which is not the same as items of the wrong type:
        // that refuses the whole record.
        QJsonObject bare = transferJson();
        bare.remove("items");
        bare.remove("source_branch");
        QVERIFY(StockTransfer::fromJson(bare)->items.isEmpty());
    }

    void transferReaderRefuses_data()
    {
        // Each row spoils one thing in a record that otherwise reads, so a refusal can be put down
        // to that field.
        QTest::addColumn<QJsonObject>("json");
        QJsonObject noReference = transferJson();
        noReference.remove("reference_number");
        QTest::newRow("no reference number") << noReference;
        QTest::newRow("shipped_at a number") << transferJson({{"shipped_at", 5}});
        QTest::newRow("items an object") << transferJson({{"items", QJsonObject{}}});
        // A line may lack its quantity or product name, but not its product_id: one such line
        // refuses the whole transfer, not just itself.
        QTest::newRow("line without product_id") << transferJson({{"items", QJsonArray{QJsonObject{{"id", 1}}}}});
    }
    void transferReaderRefuses()
    {
        QFETCH(QJsonObject, json);
        QVERIFY(!StockTransfer::fromJson(json));
    }

    void transferRequests()
    {
        // The two failing answers differ on purpose: the 409 carries a message as JSON, the 500 an
        // HTML page without one. They pin where the error text comes from in each case.
        f.server->on("GET", "/api/transfers", StandInAnswer{200, QJsonArray{transferJson()}});
        f.server->on("POST", "/api/transfers", StandInAnswer{201, QJsonObject{{"id", 8}}});
        f.server->on("PUT", "/api/transfers/7/ship", StandInAnswer{200, QJsonObject{}});
        f.server->on("PUT", "/api/transfers/7/receive", StandInAnswer::error(409, "Transfer is not shipped"));
        f.server->on("PUT", "/api/transfers/8/ship", StandInAnswer::raw(500, "<html/>", "text/html"));
        QCOMPARE(await(transfers().getTransfers())->size(), 1);
        QVERIFY(f.server->requestsTo("GET", "/api/transfers").first().query.isEmpty());
        // The lines must reach the server untouched, and a null QString as note goes out as an
        // empty string, not as JSON null.
        const QJsonArray items{QJsonObject{{"product_id", 9}, {"product_name", "Kopi"}, {"quantity", 1.0}}};
        QVERIFY(await(transfers().createTransfer(1, 2, items, QString())).value());
        QCOMPARE(f.server->requestsTo("POST", "/api/transfers").first().jsonObject(),
                 (QJsonObject{{"source_branch_id", 1}, {"destination_branch_id", 2}, {"note", ""}, {"items", items}}));
        QVERIFY(await(transfers().shipTransfer(7)).value());
        // The server's own message is passed on when there is one; the HTML answer has none, so
        // the fixed text for a failed shipment takes its place.
        QCOMPARE(await(transfers().receiveTransfer(7)).error(), QStringLiteral("Transfer is not shipped"));
        QCOMPARE(await(transfers().shipTransfer(8)).error(), QStringLiteral("Failed to ship transfer"));
        // A transfer that does not read is named; the others are read.
        f.server->on("GET", "/api/transfers", StandInAnswer{200, QJsonArray{transferJson(), QJsonObject{{"id", 2}}}});
        // One bad record must not cost the list: the good transfer is returned and the other is
        // described in unreadable. Its position counts from 0, so the second element is named
        // "item 1", followed by its id and the reason.
        const auto partly = await(transfers().getTransfers());
        QVERIFY(partly);
        QCOMPARE(partly->size(), 1);
        QCOMPARE(partly->unreadable.size(), 1);
        QVERIFY2(partly->unreadable.first().startsWith("item 1 (id 2): "), qPrintable(partly->unreadable.first()));
        // An object where the list belongs is an error, while a null body counts as no transfers
        // at all.
        f.server->on("GET", "/api/transfers", StandInAnswer{200, QJsonObject{{"id", 2}}});
        QVERIFY(await(transfers().getTransfers()).error().startsWith("Error: "));
        f.server->on("GET", "/api/transfers", StandInAnswer{200, QJsonValue(QJsonValue::Null)});
        QVERIFY(await(transfers().getTransfers())->isEmpty());
    }

    void requisitionReader()
    {
        const auto r = GoodsRequisition::fromJson(requisitionJson({{"branch", QJsonValue::Null}}));
        QVERIFY(r.has_value());
        // Both names are derived: the branch from branch_id 3, the reference from the record's own
        // id 12.
        QCOMPARE(r->branchName, QStringLiteral("Branch #3"));
        QCOMPARE(r->referenceNumber, QStringLiteral("#12"));
        QCOMPARE(r->createdAt, QDateTime(QDate(2026, 3, 7), QTime(7, 5, 9), Qt::UTC));
        QVERIFY(r->isAwaitingDecision());
        QCOMPARE(r->items.first().productName, QStringLiteral("Product #9"));
        // Without a zone the time is local.
        const auto local = GoodsRequisition::fromJson(requisitionJson({{"created_at", "2026-03-07T14:05:09"}}));
        QCOMPARE(local->createdAt, QDateTime(QDate(2026, 3, 7), QTime(14, 5, 9)));
        QCOMPARE(local->createdAt.timeSpec(), Qt::LocalTime);
        // Items may be missing, but a missing status or an unreadable created_at refuses the
        // requisition.
        QJsonObject noItems = requisitionJson();
        noItems.remove("items");
        QVERIFY(GoodsRequisition::fromJson(noItems)->items.isEmpty());
        QJsonObject noStatus = requisitionJson();
        noStatus.remove("status");
        QVERIFY(!GoodsRequisition::fromJson(noStatus));
        QVERIFY(!GoodsRequisition::fromJson(requisitionJson({{"created_at", "yesterday"}})));
        // Both words of the waiting state, and nothing else.
        QVERIFY(GoodsRequisition::isAwaitingStatus("pending"));
        QVERIFY(GoodsRequisition::isAwaitingStatus("requested"));
        QVERIFY(!GoodsRequisition::isAwaitingStatus("approved"));
        QVERIFY(!GoodsRequisition::isAwaitingStatus("Pending"));
    }

    void requisitionRequests()
    {
        f.server->on("GET", "/api/inventory/requisitions", StandInAnswer{200, QJsonArray{requisitionJson()}});
        f.server->on("POST", "/api/inventory/requisitions", StandInAnswer{201, QJsonObject{}});
        f.server->on("PUT", "/api/inventory/requisitions/12/status", StandInAnswer{200, QJsonObject{}});
        f.server->on("POST", "/api/inventory/requisitions/12/fulfill", StandInAnswer::error(409, "Not approved"));
        // The three calls tell apart no branch, branch 0 and a branch with a status. Branch 0 is
        // sent as branch_id=0 and not dropped as if it were unset.
        QVERIFY(await(requisitions().getRequisitions(std::nullopt)).has_value());
        QVERIFY(await(requisitions().getRequisitions(0)).has_value());
        QVERIFY(await(requisitions().getRequisitions(3, QString::fromLatin1(GoodsRequisition::kAwaitingStatus))).has_value());
        // The requests are listed in the order they were sent, so gets[0] to gets[2] match the
        // three calls above.
        const auto gets = f.server->requestsTo("GET", "/api/inventory/requisitions");
        QVERIFY(gets[0].query.isEmpty());
        QCOMPARE(gets[1].query.toString(), QStringLiteral("branch_id=0"));
        QCOMPARE(gets[2].queryValue("branch_id"), QStringLiteral("3"));
        // The filter sends "pending" even though the record above says "requested"; both words
        // mean waiting.
        QCOMPARE(gets[2].queryValue("status"), QStringLiteral("pending"));
        const QJsonArray items{QJsonObject{{"product_id", 9}, {"name", "Kopi"}, {"quantity", 1.0}}};
        QVERIFY(await(requisitions().createRequisition(3, items, QString())).value());
        QCOMPARE(f.server->requestsTo("POST", "/api/inventory/requisitions").first().jsonObject(),
                 (QJsonObject{{"branch_id", 3}, {"note", ""}, {"items", items}}));
        QVERIFY(await(requisitions().updateRequisitionStatus(12, "approved", std::nullopt)).value());
        QVERIFY(await(requisitions().updateRequisitionStatus(12, "canceled", QStringLiteral("Habis"))).value());
        const auto puts = f.server->requestsTo("PUT", "/api/inventory/requisitions/12/status");
        // Without a note the key is still sent, as JSON null. That differs from creating a
        // requisition, where an empty note goes out as "".
        QCOMPARE(puts[0].jsonObject(), (QJsonObject{{"status", "approved"}, {"note", QJsonValue::Null}}));
        QCOMPARE(puts[1].jsonObject(), (QJsonObject{{"status", "canceled"}, {"note", "Habis"}}));
        QCOMPARE(await(requisitions().fulfillRequisition(12, 2)).error(), QStringLiteral("Not approved"));
        // Only the supplying branch is sent; the requisition is named by the path, and neither its
        // lines nor its branch are repeated in the body.
        QCOMPARE(f.server->requestsTo("POST", "/api/inventory/requisitions/12/fulfill").first().jsonObject(),
                 (QJsonObject{{"source_branch_id", 2}}));
    }

    void withoutATokenNothingIsSent()
    {
        // Without a token the repositories must fail before any request, which the empty request
        // list at the end proves. The wording is not uniform: changing a requisition's status and
        // fulfilling it say "Authentication required", the other calls "No token found".
        f.signOut();
        QCOMPARE(await(transfers().getTransfers()).error(), QStringLiteral("No token found"));
        QCOMPARE(await(transfers().createTransfer(1, 2, {}, QString())).error(), QStringLiteral("No token found"));
        QCOMPARE(await(transfers().shipTransfer(1)).error(), QStringLiteral("No token found"));
        QCOMPARE(await(transfers().receiveTransfer(1)).error(), QStringLiteral("No token found"));
        QCOMPARE(await(requisitions().getRequisitions(1)).error(), QStringLiteral("No token found"));
        QCOMPARE(await(requisitions().createRequisition(1, {}, QString())).error(), QStringLiteral("No token found"));
        QCOMPARE(await(requisitions().updateRequisitionStatus(1, "approved", std::nullopt)).error(),
                 QStringLiteral("Authentication required"));
        QCOMPARE(await(requisitions().fulfillRequisition(1, 2)).error(), QStringLiteral("Authentication required"));
        QVERIFY(f.server->requests().isEmpty());
    }

    // The demo back office, as the README's demo run uses it.
    void demoMovesATransferAndARequisitionThroughTheirStates()
    {
        f.server->enableDemoData();
        // The login goes through a client of its own. The token it returns then replaces the one
        // in the container, so that the repositories' calls below carry a token the demo issued.
        HttpClient client(HttpClient::jsonOptions(f.server->apiBaseUrl()));
        const HttpResult login = await(client.post("/auth/login", QJsonValue(QJsonObject{{"username", "owner"},
                                                                                          {"password", "owner123"}})));
        QVERIFY(login);
        setState(*f.container, authTokenProvider, std::optional<QString>(login->data.toObject().value("token").toString()));
        // Suppliers and a receipt.
        auto suppliers = f.container->read(supplierRepositoryProvider);
        QCOMPARE(await(suppliers->getSuppliers(QStringLiteral("kopi")))->size(), 1);
        // The receipt has to come before the deletion: it is the reason supplier 1 can no longer
        // be deleted.
        QVERIFY(await(f.container->read(purchaseRepositoryProvider)
                          ->receiveReceipt(1, QJsonArray{QJsonObject{{"product_id", 1}, {"quantity", 2.0}, {"cost_price", 5.0}}},
                                           QString(), QString(), 1))
                    .value());
        QCOMPARE(await(suppliers->deleteSupplier(1)).error(), QStringLiteral("Supplier has purchase receipts"));
        // A transfer: pending -> shipped -> received, and no step twice.
        const QJsonArray items{QJsonObject{{"product_id", 1}, {"product_name", "Kopi"}, {"quantity", 1.0}}};
        QVERIFY(await(transfers().createTransfer(1, 2, items, QString())).value());
        auto list = await(transfers().getTransfers());
        QCOMPARE(list->size(), 1);
        QCOMPARE(list->first().status, QStringLiteral("pending"));
        QCOMPARE(list->first().destinationBranchName, QStringLiteral("Resto Demo"));
        // Creating a transfer is only checked for success here, so the id for the next steps is
        // taken from the list.
        const qint64 id = list->first().id;
        QVERIFY(await(transfers().shipTransfer(id)).value());
        // The second shipment is refused because the first one moved the transfer out of
        // "pending".
        QCOMPARE(await(transfers().shipTransfer(id)).error(), QStringLiteral("Transfer is not pending"));
        QVERIFY(await(transfers().receiveTransfer(id)).value());
        QCOMPARE(await(transfers().getTransfers())->first().status, QStringLiteral("received"));
        // A requisition: waiting -> approved -> fulfilled (a new transfer), another rejected, another canceled.
        const QJsonArray wanted{QJsonObject{{"product_id", 1}, {"name", "Kopi"}, {"quantity", 3.0}}};
        // Three equal requisitions from branch 2, one for each of the endings checked below.
        for (int i = 0; i < 3; ++i)
            QVERIFY(await(requisitions().createRequisition(2, wanted, QString())).value());
        // Branch 0 brings back the requisitions of branch 2 as well, so the demo treats it as all
        // branches.
        auto reqs = await(requisitions().getRequisitions(0));
        QCOMPARE(reqs->size(), 3);
        QVERIFY(reqs->first().isAwaitingDecision());
        QCOMPARE(await(requisitions().getRequisitions(2, QStringLiteral("requested")))->size(), 3);
        // The ids are taken in list order, and the final list of states relies on the same order
        // coming back.
        const qint64 a = reqs->at(0).id, b = reqs->at(1).id, c = reqs->at(2).id;
        QVERIFY(await(requisitions().updateRequisitionStatus(a, "approved", std::nullopt)).value());
        QVERIFY(await(requisitions().fulfillRequisition(a, 1)).value());
        QVERIFY(await(requisitions().updateRequisitionStatus(b, "rejected", std::nullopt)).value());
        // This one is approved first, so the cancellation shows that an approved requisition can
        // still be canceled. A rejected one can't be approved afterwards, and the message names
        // both states.
        QVERIFY(await(requisitions().updateRequisitionStatus(c, "approved", std::nullopt)).value());
        QVERIFY(await(requisitions().updateRequisitionStatus(c, "canceled", QStringLiteral("Tidak jadi"))).value());
        QCOMPARE(await(requisitions().updateRequisitionStatus(b, "approved", std::nullopt)).error(),
                 QStringLiteral("Cannot change a rejected requisition to approved"));
        reqs = await(requisitions().getRequisitions(2));
        QStringList states;
        for (const GoodsRequisition& r : *reqs)
            states << r.status;
        QCOMPARE(states, (QStringList{"fulfilled", "rejected", "canceled"}));
        const auto all = await(transfers().getTransfers());
        // One transfer was moved by hand above, the other came from fulfilling the first
        // requisition. It runs from the supplying branch 1 to the asking branch 2 and carries the
        // 3 pieces asked for.
        QCOMPARE(all->size(), 2);
        QCOMPARE(all->last().sourceBranchId, 1);
        QCOMPARE(all->last().destinationBranchId, 2);
        QCOMPARE(all->last().items.first().quantity, 3.0);
    }
};

// The test class is declared in this .cpp, so the moc output with its meta-object code is included
// right here, after the class.
QTEST_MAIN(TestTransferRequisitionData)
#include "tst_transfer_requisition_data.moc"
