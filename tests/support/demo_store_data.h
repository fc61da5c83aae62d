#pragma once

// The demo back office's lists as they stand, for the routes that answer from several areas at
// once (the synchronisation pull, the orders' lines). Each list is seeded on first use, exactly
// as its own route would answer it.

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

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
// Serial and batch records as the pull sends them: one sold out (a serial sold, a batch used up)
// as a deletion.
QJsonArray trackings(DemoBackOffice& demo);
// Received goods of tracked products become sellable: a serial is one unit, a batch gathers the
// units received under its number. False when that serial is already in the branch's stock.
bool serialInStock(DemoBackOffice& demo, qint64 branchId, qint64 productId, const QString& serial);
void addSerial(DemoBackOffice& demo, qint64 branchId, qint64 productId, const QString& serial);
// The units a branch holds of one batch (0 when it has none of that number).
double batchHeld(DemoBackOffice& demo, qint64 branchId, qint64 productId, const QString& batch);
void addBatch(DemoBackOffice& demo, qint64 branchId, qint64 productId, const QString& batch, const QJsonValue& expiry,
              double quantity);
// A sale takes a serial (sold) or units of a batch; the record taken from and how much, for a void
// to give back. Nothing taken (id 0) when the branch holds no such serial or batch in stock.
struct TrackingTaken {
    qint64 id = 0;
    double quantity = 0;
};
TrackingTaken takeTracking(DemoBackOffice& demo, qint64 branchId, qint64 productId, const QString& serial,
                           const QString& batch, double quantity);
void returnTracking(DemoBackOffice& demo, qint64 trackingId, double quantity);
// The units of a tracked product a branch holds under serials or batches.
double trackedHeld(DemoBackOffice& demo, qint64 branchId, qint64 productId);
// Takes units of a tracked product out of a branch: its serials in the order received, its batches
// earliest expiry first. What was taken ({serial_number} or {batch_number, expiry_date, quantity}),
// for giveUnits() to hand to another branch.
QJsonArray takeUnits(DemoBackOffice& demo, qint64 branchId, qint64 productId, double quantity);
void giveUnits(DemoBackOffice& demo, qint64 branchId, qint64 productId, const QJsonArray& units);
QJsonArray paymentMethods(DemoBackOffice& demo);
// Applies the scheduled price changes whose time has come and announces them to the tills.
void applyDuePriceChanges(DemoBackOffice& demo);
// Tables, walls and doors of every branch.
QJsonArray tables(DemoBackOffice& demo);
QJsonArray reservations(DemoBackOffice& demo);
QJsonArray customers(DemoBackOffice& demo);
// The store's staff as the staff list answers it (users with their "employee_detail"); the
// platform's administrator is none of them.
QJsonArray staff(DemoBackOffice& demo);
// The membership discount of a customer's level in percent (0 for none or an unknown customer).
double membershipDiscountPercent(DemoBackOffice& demo, qint64 customerId);
// Whether a customer's deposit holds `amount`.
bool depositCovers(DemoBackOffice& demo, qint64 customerId, double amount);
// Takes up to `amount` off a customer's deposit for a sale and logs it; the amount taken.
double takeDeposit(DemoBackOffice& demo, qint64 customerId, double amount, const QString& transactionId);
// Gives a voided sale's deposit back to the customer ("refund") and logs it.
void refundDeposit(DemoBackOffice& demo, qint64 customerId, double amount, const QString& transactionId);
// A sale's points: "earn" adds, "spend" takes (never below 0), logged with the sale's order id; the
// points moved.
double movePoints(DemoBackOffice& demo, qint64 customerId, const QString& type, double points, const QString& note,
                  qint64 orderId);

// Whether a sale may still use a promotion (its usage limit, where it has one, not yet reached),
// and one use counted by a stored sale.
bool promotionUsable(DemoBackOffice& demo, qint64 id);
void countPromotionUse(DemoBackOffice& demo, qint64 id);

} // namespace demo_data
