#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

#include "features/purchasing/data/supplier_repository.h"
#include "features/purchasing/purchasing_fixture.h"

class TestSupplierData : public QObject {
    Q_OBJECT
    PurchasingFixture f;

    // Looked up again on each call, so it follows the container the fixture holds at that moment;
    // use it only between setUp and tearDown.
    SupplierRepository& repo() { return *f.container->read(supplierRepositoryProvider); }

private Q_SLOTS:
    void init() { f.setUp(); }
    void cleanup() { f.tearDown(); }

    void readsOptionalKeysMissingOrNullAlike()
    {
        const auto missing = Supplier::fromJson(QJsonObject{{"id", 4}, {"name", "CV Sumber"}});
        const auto nulls = Supplier::fromJson(QJsonObject{{"id", 4},
                                                          {"name", "CV Sumber"},
                                                          {"contact_name", QJsonValue::Null},
                                                          {"phone", QJsonValue::Null},
                                                          {"email", QJsonValue::Null},
                                                          {"address", QJsonValue::Null},
                                                          {"is_active", QJsonValue::Null}});
        QVERIFY(missing && nulls);
        // Compares whole suppliers, so a null key that read differently from a missing one in any
        // compared field would show here. Both come out active because is_active defaults to true.
        QCOMPARE(*missing, *nulls);
        QVERIFY(missing->isActive());
        QVERIFY(!missing->contactName() && !missing->phone() && !missing->email() && !missing->address());
        const auto inactive = Supplier::fromJson(QJsonObject{{"id", 4}, {"name", "x"}, {"is_active", false}});
        QVERIFY(inactive && !inactive->isActive());
    }

    void refusesWrongKinds_data()
    {
        QTest::addColumn<QJsonObject>("json");
        QTest::newRow("id as text") << QJsonObject{{"id", "4"}, {"name", "x"}};
        // 4.5 is a JSON number but not a whole one, so it must be refused rather than cut to 4.
        QTest::newRow("fractional id") << QJsonObject{{"id", 4.5}, {"name", "x"}};
        QTest::newRow("name missing") << QJsonObject{{"id", 4}};
        QTest::newRow("phone a number") << QJsonObject{{"id", 4}, {"name", "x"}, {"phone", 812}};
        QTest::newRow("is_active a text") << QJsonObject{{"id", 4}, {"name", "x"}, {"is_active", "yes"}};
    }
    void refusesWrongKinds()
    {
        QFETCH(QJsonObject, json);
        QVERIFY(!Supplier::fromJson(json));
    }

    void searchIsSentOnlyWhenNotEmpty()
    {
        f.server->on("GET", "/api/suppliers", StandInAnswer{200, QJsonArray{QJsonObject{{"id", 1}, {"name", "A"}}}});
        QVERIFY(await(repo().getSuppliers(QString())).has_value());
        // Two blanks count as a search and go out untrimmed; only the empty string drops the
        // parameter.
        QVERIFY(await(repo().getSuppliers(QStringLiteral("  "))).has_value());
        const auto requests = f.server->requestsTo("GET", "/api/suppliers");
        QCOMPARE(requests.size(), 2);
        QVERIFY(requests[0].query.isEmpty());
        QCOMPARE(requests[1].queryValue("search"), QStringLiteral("  "));
        QCOMPARE(requests[0].header("Authorization"), QStringLiteral("Bearer tok"));
    }

    void listAnswers_data()
    {
        QTest::addColumn<StandInAnswer>("answer");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("count");
        QTest::newRow("null body") << StandInAnswer{200, QJsonValue(QJsonValue::Null)} << QString() << 0;
        // The second element has a text id, so it alone is dropped: two elements sent, a count of
        // 1, and still no error.
        QTest::newRow("one bad element is left out")
            << StandInAnswer{200, QJsonArray{QJsonObject{{"id", 1}, {"name", "A"}}, QJsonObject{{"id", "2"}, {"name", "B"}}}}
            << QString() << 1;
        QTest::newRow("object for list") << StandInAnswer{200, QJsonObject{{"id", 1}}} << "Error: " << 0;
        QTest::newRow("server words") << StandInAnswer::error(403, "Akses ditolak") << "Akses ditolak" << 0;
        // An HTML body holds no message from the server, so the repository falls back to its own
        // fixed text.
        QTest::newRow("html page") << StandInAnswer::raw(500, "<html>oops</html>", "text/html")
                                   << "Failed to fetch suppliers" << 0;
    }
    void listAnswers()
    {
        QFETCH(StandInAnswer, answer);
        QFETCH(QString, error);
        QFETCH(int, count);
        f.server->on("GET", "/api/suppliers", answer);
        const auto result = await(repo().getSuppliers(QString()));
        // An empty error column marks a row that must succeed. Otherwise only the start of the
        // text is compared, so the "Error: " row need not spell out the rest.
        if (error.isEmpty()) {
            QVERIFY(result.has_value());
            QCOMPARE(result->size(), count);
        } else {
            QVERIFY(!result.has_value());
            QVERIFY2(result.error().startsWith(error), qPrintable(result.error()));
        }
    }

    void createSendsSixKeysAndNoId()
    {
        // Echoes the body with id 9 added. The draft has id 0, so seeing 9 later proves the result
        // was read from the answer and not from the draft.
        f.server->on("POST", "/api/suppliers", [](const RecordedRequest& r) {
            QJsonObject out = r.jsonObject();
            out.insert("id", 9);
            return StandInAnswer{201, out};
        });
        const Supplier draft(SupplierFields{.id = 0, .name = "PT Maju", .contactName = "", .phone = "", .email = "",
                                            .address = ""});
        const auto created = await(repo().createSupplier(draft));
        QVERIFY(created.has_value());
        QCOMPARE(created->id(), 9);
        const QJsonObject body = f.server->requestsTo("POST", "/api/suppliers").first().jsonObject();
        // Empty texts stay empty texts, and is_active is true although the draft does not set it.
        QCOMPARE(body, (QJsonObject{{"name", "PT Maju"}, {"contact_name", ""}, {"phone", ""}, {"email", ""},
                                    {"address", ""}, {"is_active", true}}));
        // Absent values travel as null.
        QCOMPARE(Supplier(SupplierFields{.id = 3, .name = "B"}).toJson().value("phone"), QJsonValue(QJsonValue::Null));
    }

    void updateAndDeleteUseTheIdInThePath()
    {
        f.server->on("PUT", "/api/suppliers/{id}", [](const RecordedRequest& r) {
            QJsonObject out = r.jsonObject();
            // The body carries no id, so the handler takes it back from the path: a PUT to
            // /api/suppliers/7 answers with id 7.
            out.insert("id", r.param("id").toInt());
            return StandInAnswer{200, out};
        });
        f.server->on("DELETE", "/api/suppliers/7", StandInAnswer::error(409, "Pemasok masih dipakai"));
        f.server->on("DELETE", "/api/suppliers/8", StandInAnswer::raw(500, "<html/>", "text/html"));
        // A 204 has no body to read, yet the delete must count as done.
        f.server->on("DELETE", "/api/suppliers/9", StandInAnswer{204, QJsonValue()});
        const auto updated = await(repo().updateSupplier(Supplier(SupplierFields{.id = 7, .name = "C", .isActive = false})));
        QVERIFY(updated.has_value());
        QCOMPARE(updated->id(), 7);
        QVERIFY(!updated->isActive());
        QVERIFY(!f.server->requestsTo("PUT", "/api/suppliers/7").first().jsonObject().contains("id"));
        QCOMPARE(await(repo().deleteSupplier(7)).error(), QStringLiteral("Pemasok masih dipakai"));
        QCOMPARE(await(repo().deleteSupplier(8)).error(), QStringLiteral("Failed to delete supplier"));
        QVERIFY(await(repo().deleteSupplier(9)).value());
    }

    void withoutATokenNothingIsSent()
    {
        f.signOut();
        const Supplier s(SupplierFields{.id = 1, .name = "A"});
        QCOMPARE(await(repo().getSuppliers(QString())).error(), QStringLiteral("No token found"));
        QCOMPARE(await(repo().createSupplier(s)).error(), QStringLiteral("No token found"));
        QCOMPARE(await(repo().updateSupplier(s)).error(), QStringLiteral("No token found"));
        QCOMPARE(await(repo().deleteSupplier(1)).error(), QStringLiteral("No token found"));
        // Four calls failed above and the server recorded none of them, so the token is checked
        // before anything goes out.
        QVERIFY(f.server->requests().isEmpty());
    }
};

// The moc include has to follow the class, since Q_OBJECT is used in a .cpp and not in a header.
QTEST_MAIN(TestSupplierData)
#include "tst_supplier_data.moc"
