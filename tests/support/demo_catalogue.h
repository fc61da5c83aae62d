#pragma once

// The demo back office's catalogue, for tests that look inside.

#include <QJsonObject>
#include <QString>

class DemoBackOffice;

namespace demo_catalogue {

// Adds `count` plain products ("Produk Toko n", SKU "TKO-0000n"), for a store of a real size.
void addProducts(DemoBackOffice& demo, int count);

// Whether creates are keyed by "client_product_id" / "client_category_id" (the default: a repeat
// is answered with what the first create made) or the keys are ignored, as a back office that
// does not know them would.
void setClientIdsIgnored(DemoBackOffice& demo, bool ignored);
// How POST /products and POST /categories answer: "" (normally) or "stored_503" (the create is
// stored, then the answer is 503: a failure after the server acted).
void setCreateFailure(DemoBackOffice& demo, const QString& mode);
// The status GET /products/{id} and a searched GET /products answer with (0: they read normally),
// while writes still pass: a back office whose reads fail. kReadNeverAnswers holds the answer
// (the till's time-out ends the read); kReadConnectionClosed closes the connection unanswered.
constexpr int kReadNeverAnswers = -1;
constexpr int kReadConnectionClosed = -2;
void setReadFailure(DemoBackOffice& demo, int status);

int productsWithSku(DemoBackOffice& demo, const QString& sku);
// The stored product with this id; empty when there is none.
QJsonObject product(DemoBackOffice& demo, qint64 id);
int categoriesNamed(DemoBackOffice& demo, const QString& name);
// Changes a stored product as head office's own screens would (keys of the product object).
void changeProduct(DemoBackOffice& demo, qint64 id, const QJsonObject& fields);
// Makes the catalogue hold a product as a till's own test data has it (its name and price; a new
// one a plain finished good without stock), so the back office books that till's sales at its price.
void putProduct(DemoBackOffice& demo, qint64 id, const QString& name, double price);
// Creates answered as repeats of an earlier one with the same client id.
int droppedRepeats(DemoBackOffice& demo);

} // namespace demo_catalogue
