#pragma once

// The demo back office's lists as they stand, for the routes that answer from several areas at
// once (the synchronisation pull, the orders' lines). Each list is seeded on first use, exactly
// as its own route would answer it.

#include <QJsonArray>
#include <QJsonObject>

class DemoBackOffice;

namespace demo_data {

// Products as GET /products lists them (units, tiers and category included), and the ones
// deleted since the demo started as {id, deleted_at}.
QJsonArray products(DemoBackOffice& demo);
QJsonArray deletedProducts(DemoBackOffice& demo);
// One product as stored; empty when unknown.
QJsonObject product(DemoBackOffice& demo, qint64 id);
QJsonArray categories(DemoBackOffice& demo);
QJsonArray deletedCategories(DemoBackOffice& demo);
QJsonArray trackings(DemoBackOffice& demo);
QJsonArray paymentMethods(DemoBackOffice& demo);
// Tables, walls and doors of every branch.
QJsonArray tables(DemoBackOffice& demo);
QJsonArray reservations(DemoBackOffice& demo);
QJsonArray customers(DemoBackOffice& demo);

} // namespace demo_data
