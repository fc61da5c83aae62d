/*
 * X-macro lists that describe a local SQLite schema and emit no code until another file expands
 * them. QV_TABLES calls its argument T once per table and hands it the bare name of that table's
 * column list; T can then call that list with a C macro of its own, so one list can yield struct
 * fields, SQL text or JSON code. The lists share the QV_KEY and QV_NOW fragments. In QV_TABLES a
 * table comes after the tables its columns reference, with categories also pointing at itself, so
 * a new table belongs below its parents.
 */
#pragma once

// The one declaration of the 18 local tables. Row classes, companions, table classes and the
// CREATE TABLE text are all expanded from these lists (app_database.g.h/.cpp); change a table
// here and nowhere else. Columns stand in declaration order, which is the order of CREATE TABLE,
// of the row fields, of toString and of toJson.
//
// Column: C(Role, Kind, field, "sql_name", Null, "DEFAULT sql", "constraint")
//   Role  Key (the id), Req (NOT NULL without default: required on insert), Opt
//   Kind  Int, Real, Text, Bool (INTEGER with CHECK (0, 1)), DateTime (INTEGER Unix seconds)
//   Null  NotNull or Nullable
// Table: T(Declaration, accessor, "sql_name", RowClass, WithCompanion|NoCompanion, Companion, COLUMNS)

#define QV_KEY "PRIMARY KEY AUTOINCREMENT"
// The SQL default that stamps a row with whole Unix seconds in UTC: CURRENT_TIMESTAMP gives text
// such as 1970-01-02 00:00:00, strftime turns it into the text 86400, and the cast makes that an
// integer. SQLite accepts an expression as a DEFAULT only inside parentheses, so the outer pair
// must stay. The default acts only when an insert leaves the column out; an update does not
// refresh it. SQLite also refuses ALTER TABLE ADD COLUMN with such a default on a table that has
// rows, so an upgrade needs another way to add one.
#define QV_NOW "(CAST(strftime('%s', CURRENT_TIMESTAMP) AS INTEGER))"

// The root of the references: stores points at no other table, and owner_id is a plain number
// because none of the tables here holds users. AUTOINCREMENT, which SQLite allows only on an
// INTEGER PRIMARY KEY, keeps the id of a deleted row from being given out again, while an insert
// may still supply an id itself. updated_at has no default and stays NULL until a write sets it. A
// column added to a list changes the CREATE TABLE text only; a database file that already has the
// table needs its own ALTER TABLE.
#define QV_STORES_COLUMNS(C)                                                        \
    C(Key, Int, id, "id", NotNull, "", QV_KEY)                                      \
    C(Req, Text, name, "name", NotNull, "", "")                                     \
    C(Req, Int, ownerId, "owner_id", NotNull, "", "")                               \
    C(Opt, DateTime, createdAt, "created_at", NotNull, QV_NOW, "")                  \
    C(Opt, DateTime, updatedAt, "updated_at", Nullable, "", "")                     \
    C(Opt, Real, commissionRate, "commission_rate", NotNull, "0.0", "")             \
    C(Opt, Bool, isCommissionEnabled, "is_commission_enabled", NotNull, "0", "")

// An insert needs only store_id and name; the rates then start at 0.0 and their switches at 0. The
// table management, shift and kitchen display switches are Nullable, unlike the other Bool columns
// here: leaving them out stores 0, but an explicit NULL is kept, since a default does not replace
// a given NULL and a CHECK lets NULL pass. Readers must therefore handle three states. latitude
// and longitude default to 0.0, so a pair of zeros can also mean that no position was given.
#define QV_BRANCHES_COLUMNS(C)                                                                      \
    C(Key, Int, id, "id", NotNull, "", QV_KEY)                                                      \
    C(Req, Int, storeId, "store_id", NotNull, "", "REFERENCES stores (id)")                         \
    C(Req, Text, name, "name", NotNull, "", "")                                                     \
    C(Opt, Text, address, "address", Nullable, "", "")                                              \
    C(Opt, Text, phone, "phone", Nullable, "", "")                                                  \
    C(Opt, Real, taxPpn, "tax_ppn", NotNull, "0.0", "")                                             \
    C(Opt, Bool, isPpnEnabled, "is_ppn_enabled", NotNull, "0", "")                                  \
    C(Opt, Real, taxPb1, "tax_pb1", NotNull, "0.0", "")                                             \
    C(Opt, Bool, isPb1Enabled, "is_pb1_enabled", NotNull, "0", "")                                  \
    C(Opt, Real, serviceFee, "service_fee", NotNull, "0.0", "")                                     \
    C(Opt, Bool, isServiceFeeEnabled, "is_service_fee_enabled", NotNull, "0", "")                   \
    C(Opt, Bool, isTableManagementEnabled, "is_table_management_enabled", Nullable, "0", "")        \
    C(Opt, Bool, isShiftEnabled, "is_shift_enabled", Nullable, "0", "")                             \
    C(Opt, Bool, isKitchenDisplayEnabled, "is_kitchen_display_enabled", Nullable, "0", "")          \
    C(Opt, Bool, isCommissionOverride, "is_commission_override", NotNull, "0", "")                  \
    C(Opt, Real, commissionRate, "commission_rate", NotNull, "0.0", "")                             \
    C(Opt, Text, email, "email", Nullable, "", "")                                                  \
    C(Opt, Bool, isEmailVerified, "is_email_verified", NotNull, "0", "")                            \
    C(Opt, DateTime, createdAt, "created_at", NotNull, QV_NOW, "")                                  \
    C(Opt, DateTime, updatedAt, "updated_at", Nullable, "", "")                                     \
    C(Opt, Real, mapAreaSize, "map_area_size", Nullable, "2000.0", "")                              \
    C(Opt, Real, mapGridSize, "map_grid_size", Nullable, "20.0", "")                                \
    C(Opt, Real, latitude, "latitude", Nullable, "0.0", "")                                         \
    C(Opt, Real, longitude, "longitude", Nullable, "0.0", "")                                       \
    C(Opt, Real, attendanceRadius, "attendance_radius", Nullable, "0.0", "")

// categories.parent_id: NULL for a top-level category and for one whose parent is not known here
// (rows from before the column, or from answers that leave the parent out).
// upload_error (categories, products): why the server turned down the upload of a change made on
// this device; the row is not sent again until it is edited, which clears it.
// client_id (categories, products): made once when the row is created here and sent with every
// create of it, so the back office can drop a repeat; rows from the server have none.
// products.create_sent: a create of the row may have reached the server (set before the first
// POST); only then may an upload look for the record that create made.
// products.base_values: the server's values an offline edit started from (the product body
// without ids); the upload sends only the fields the edit changed.
// categories.base_values: the server's name, description, branch and parent an offline edit of a
// category it holds started from; the upload sends only what the edit changed.
// reservations.base_values: the back office's values (the PUT body) an edit not uploaded yet
// started from; the upload sends only the fields that differ from them.
// products.refused_values: the till's values the server refused for a product it holds; the row
// itself holds the server's copy until the owner edits or drops the change.
#define QV_CATEGORIES_COLUMNS(C)                                                       \
    C(Key, Int, id, "id", NotNull, "", QV_KEY)                                         \
    C(Req, Int, storeId, "store_id", NotNull, "", "REFERENCES stores (id)")            \
    C(Opt, Int, branchId, "branch_id", Nullable, "", "REFERENCES branches (id)")       \
    C(Req, Text, name, "name", NotNull, "", "")                                        \
    C(Opt, Text, description, "description", Nullable, "", "")                         \
    C(Opt, Bool, isSynced, "is_synced", NotNull, "1", "")                              \
    C(Opt, DateTime, createdAt, "created_at", NotNull, QV_NOW, "")                     \
    C(Opt, DateTime, updatedAt, "updated_at", Nullable, "", "")                        \
    C(Opt, Int, parentId, "parent_id", Nullable, "", "REFERENCES categories (id)")     \
    C(Opt, Text, uploadError, "upload_error", Nullable, "", "")                        \
    C(Opt, Text, clientId, "client_id", Nullable, "", "")                             \
    C(Opt, Text, baseValues, "base_values", Nullable, "", "")

#define QV_PRODUCTS_COLUMNS(C)                                                          \
    C(Key, Int, id, "id", NotNull, "", QV_KEY)                                          \
    C(Req, Int, storeId, "store_id", NotNull, "", "REFERENCES stores (id)")             \
    C(Opt, Int, branchId, "branch_id", Nullable, "", "REFERENCES branches (id)")        \
    C(Req, Text, name, "name", NotNull, "", "")                                         \
    C(Req, Text, sku, "sku", NotNull, "", "")                                           \
    C(Req, Real, price, "price", NotNull, "", "")                                       \
    C(Opt, Text, imageUrl, "image_url", Nullable, "", "")                               \
    C(Req, Int, categoryId, "category_id", NotNull, "", "REFERENCES categories (id)")   \
    C(Opt, Text, description, "description", Nullable, "", "")                         \
    C(Opt, Bool, isSynced, "is_synced", NotNull, "1", "")                               \
    C(Opt, Bool, trackStock, "track_stock", NotNull, "1", "")                           \
    C(Opt, Real, stockQuantity, "stock_quantity", Nullable, "", "")                     \
    C(Opt, Text, productType, "product_type", NotNull, "'finished_good'", "")           \
    C(Opt, Bool, hasSerialNumber, "has_serial_number", NotNull, "0", "")                \
    C(Opt, Bool, hasBatchNumber, "has_batch_number", NotNull, "0", "")                  \
    C(Opt, Bool, isWeighable, "is_weighable", NotNull, "0", "")                         \
    C(Opt, DateTime, createdAt, "created_at", NotNull, QV_NOW, "")                      \
    C(Opt, DateTime, updatedAt, "updated_at", Nullable, "", "")                         \
    C(Opt, Text, uploadError, "upload_error", Nullable, "", "")                         \
    C(Opt, Text, clientId, "client_id", Nullable, "", "")                               \
    C(Opt, Bool, createSent, "create_sent", NotNull, "0", "")                           \
    C(Opt, Text, baseValues, "base_values", Nullable, "", "")                           \
    C(Opt, Text, refusedValues, "refused_values", Nullable, "", "")

// Stock of one product at one branch, though no constraint limits a pair to a single row: a writer
// has to look for the existing row before it inserts. A row made without a quantity says 0.0,
// which is a known empty stock, unlike having no row at all. copy_mark is compared with
// orders.booked_mark: with a copy_mark of 5, a sale booked at mark 7 is not in the quantity yet
// and must still be taken off, while one booked at mark 3 is already counted. Replacing quantity
// from a new answer means replacing copy_mark with it.
#define QV_INVENTORY_COLUMNS(C)                                                         \
    C(Key, Int, id, "id", NotNull, "", QV_KEY)                                          \
    C(Req, Int, branchId, "branch_id", NotNull, "", "REFERENCES branches (id)")         \
    C(Req, Int, productId, "product_id", NotNull, "", "REFERENCES products (id)")        \
    C(Opt, Real, quantity, "quantity", NotNull, "0.0", "")                              \
    C(Opt, DateTime, createdAt, "created_at", NotNull, QV_NOW, "")                      \
    C(Opt, DateTime, updatedAt, "updated_at", Nullable, "", "")                         \
    C(Opt, Int, copyMark, "copy_mark", Nullable, "", "")

// orders.customer_name: the customer's name as the sale was made, so this till's history names
// the customer as the back office's does (this till keeps no customer records of its own).
// orders.booked_mark: the till's mark (UnsentSales::mark) when it learnt the back office holds the
// sale; a copy taken before it does not include the sale. orders.upload_error: why the back office
// turned the sale down at its upload; such a sale is set aside, not sent again.
// copy_mark (inventory, serial_batch_tracking, promotions): the till's mark when the request that
// brought the row's values left; the sales booked after it still count against the row.
// products.stock_quantity: the stock of the till's branch (inventory) less this till's sales that
// copy does not include; null where the till holds no stock row of the branch (not known here).
#define QV_ORDERS_COLUMNS(C)                                                            \
    C(Key, Int, id, "id", NotNull, "", QV_KEY)                                          \
    C(Req, Int, branchId, "branch_id", NotNull, "", "REFERENCES branches (id)")         \
    C(Req, Real, totalAmount, "total_amount", NotNull, "", "")                          \
    C(Opt, Text, status, "status", NotNull, "'pending'", "")                            \
    C(Opt, Text, kitchenStatus, "kitchen_status", NotNull, "'pending'", "")             \
    C(Opt, DateTime, createdAt, "created_at", NotNull, QV_NOW, "")                      \
    C(Opt, DateTime, syncedAt, "synced_at", Nullable, "", "")                           \
    C(Opt, DateTime, updatedAt, "updated_at", Nullable, "", "")                         \
    C(Opt, Text, orderType, "order_type", NotNull, "'take_away'", "")                   \
    C(Opt, Int, tableId, "table_id", Nullable, "", "")                                  \
    C(Opt, Int, customerId, "customer_id", Nullable, "", "")                            \
    C(Opt, Real, membershipDiscount, "membership_discount", NotNull, "0.0", "")         \
    C(Opt, Real, taxPpn, "tax_ppn", NotNull, "0.0", "")                                 \
    C(Opt, Real, taxPb1, "tax_pb1", NotNull, "0.0", "")                                 \
    C(Opt, Real, serviceFee, "service_fee", NotNull, "0.0", "")                         \
    C(Opt, Int, promotionId, "promotion_id", Nullable, "", "")                          \
    C(Opt, Real, promotionDiscount, "promotion_discount", NotNull, "0.0", "")           \
    C(Opt, Real, roundingAdjustment, "rounding_adjustment", NotNull, "0.0", "")        \
    C(Opt, Text, serverTransactionId, "server_transaction_id", Nullable, "", "")        \
    C(Opt, Bool, useBalance, "use_balance", NotNull, "0", "")                           \
    C(Opt, Real, balanceAmount, "balance_amount", NotNull, "0.0", "")                   \
    C(Opt, Int, userId, "user_id", Nullable, "", "")                                    \
    C(Opt, Int, storeId, "store_id", Nullable, "", "")                                  \
    C(Opt, Text, customerName, "customer_name", Nullable, "", "")                      \
    C(Opt, Int, bookedMark, "booked_mark", Nullable, "", "")                            \
    C(Opt, Text, uploadError, "upload_error", Nullable, "", "")

// Further units in which a product is sold. conversion_factor has no default, so an insert must
// state it, and no CHECK keeps it above zero, so code that divides by it has to test it first. A
// NULL price means the unit has none of its own, which is not the same as a price of 0.0. The
// references carry no ON DELETE action: where SQLite enforces foreign keys, a product cannot be
// deleted while one of its units remains, nor a unit while an order line names it.
#define QV_PRODUCT_UNITS_COLUMNS(C)                                                     \
    C(Key, Int, id, "id", NotNull, "", QV_KEY)                                          \
    C(Req, Int, productId, "product_id", NotNull, "", "REFERENCES products (id)")       \
    C(Req, Text, unitName, "unit_name", NotNull, "", "")                                \
    C(Req, Real, conversionFactor, "conversion_factor", NotNull, "", "")                \
    C(Opt, Text, barcode, "barcode", Nullable, "", "")                                  \
    C(Opt, Real, price, "price", Nullable, "", "")                                      \
    C(Opt, DateTime, createdAt, "created_at", NotNull, QV_NOW, "")                      \
    C(Opt, DateTime, updatedAt, "updated_at", Nullable, "", "")

// The lines of a sale. price is required and stored on the line, so a later change to
// products.price or product_units.price leaves past sales as they were; the product's name is not
// copied and has to come through product_id. product_unit_id is NULL for a line that names no
// unit. Serial and batch numbers are kept as text rather than as references, so a line keeps them
// even after the matching serial_batch_tracking row is gone. Lines have no timestamps; their time
// is that of the order.
#define QV_ORDER_ITEMS_COLUMNS(C)                                                                   \
    C(Key, Int, id, "id", NotNull, "", QV_KEY)                                                      \
    C(Req, Int, orderId, "order_id", NotNull, "", "REFERENCES orders (id)")                         \
    C(Req, Int, productId, "product_id", NotNull, "", "REFERENCES products (id)")                   \
    C(Req, Real, quantity, "quantity", NotNull, "", "")                                             \
    C(Req, Real, price, "price", NotNull, "", "")                                                   \
    C(Opt, Int, productUnitId, "product_unit_id", Nullable, "", "REFERENCES product_units (id)")    \
    C(Opt, Text, serialNumber, "serial_number", Nullable, "", "")                                   \
    C(Opt, Text, batchNumber, "batch_number", Nullable, "", "")                                     \
    C(Opt, Text, note, "note", Nullable, "", "")

// Nothing makes order_id unique, so an order can be paid in several parts, and the amount paid is
// the sum over its rows. payment_method_id has no REFERENCES because no table here lists payment
// methods; the payment_method text beside it lets a row be shown without a lookup. cash_received
// and change may be NULL, which differs from 0.0. No constraint ties them to amount, so the writer
// must keep them in step: an amount of 42.5 with 50.0 received goes with a change of 7.5.
#define QV_ORDER_PAYMENTS_COLUMNS(C)                                                    \
    C(Key, Int, id, "id", NotNull, "", QV_KEY)                                          \
    C(Req, Int, orderId, "order_id", NotNull, "", "REFERENCES orders (id)")             \
    C(Req, Int, paymentMethodId, "payment_method_id", NotNull, "", "")                  \
    C(Req, Real, amount, "amount", NotNull, "", "")                                     \
    C(Opt, Real, cashReceived, "cash_received", Nullable, "", "")                       \
    C(Opt, Real, change, "change", Nullable, "", "")                                    \
    C(Opt, Text, paymentMethod, "payment_method", Nullable, "", "")

// branch_id is a plain number here, without the REFERENCES that inventory and orders have, so a
// floor can be stored before its branch row exists. Unlike in most lists above, updated_at is
// NotNull and starts at the current time: SQLite keeps the time fixed within one step, so a fresh
// row has equal created_at and updated_at, and updated_at cannot serve as a NULL test for rows
// never edited. A row with deleted_at set is still in the table and still satisfies floor_id
// references, so queries for current floors must filter on it.
#define QV_FLOORS_COLUMNS(C)                                                            \
    C(Key, Int, id, "id", NotNull, "", QV_KEY)                                          \
    C(Req, Int, branchId, "branch_id", NotNull, "", "")                                 \
    C(Req, Text, name, "name", NotNull, "", "")                                         \
    C(Opt, Int, level, "level", NotNull, "0", "")                                       \
    C(Opt, DateTime, createdAt, "created_at", NotNull, QV_NOW, "")                      \
    C(Opt, DateTime, updatedAt, "updated_at", NotNull, QV_NOW, "")                      \
    C(Opt, DateTime, deletedAt, "deleted_at", Nullable, "", "")

// Must come after floors because of floor_id. A row inserted with only branch and name is a 60 by
// 60 rectangle at 0, 0 with 4 seats, but the position, size, shape and rotation columns are
// Nullable, so drawing code must cope with an explicit NULL, which the defaults do not replace.
// type is free text that defaults to 'table'; no CHECK limits its values, so a query that wants
// tables only should test it. reservations.table_id refers to this table while orders.table_id is
// a bare number, so an order may name a table that is not stored here.
#define QV_RESTAURANT_TABLES_COLUMNS(C)                                                 \
    C(Key, Int, id, "id", NotNull, "", QV_KEY)                                          \
    C(Req, Int, branchId, "branch_id", NotNull, "", "")                                 \
    C(Req, Text, name, "name", NotNull, "", "")                                         \
    C(Opt, Text, section, "section", Nullable, "", "")                                  \
    C(Opt, Int, capacity, "capacity", NotNull, "4", "")                                 \
    C(Opt, Bool, isAvailable, "is_available", NotNull, "1", "")                         \
    C(Opt, Real, posX, "pos_x", Nullable, "0.0", "")                                    \
    C(Opt, Real, posY, "pos_y", Nullable, "0.0", "")                                    \
    C(Opt, Real, width, "width", Nullable, "60.0", "")                                  \
    C(Opt, Real, height, "height", Nullable, "60.0", "")                                \
    C(Opt, Text, shape, "shape", Nullable, "'rectangle'", "")                           \
    C(Opt, Real, rotation, "rotation", Nullable, "0.0", "")                             \
    C(Opt, Text, type, "type", NotNull, "'table'", "")                                  \
    C(Opt, Int, floorId, "floor_id", Nullable, "", "REFERENCES floors (id)")            \
    C(Opt, DateTime, createdAt, "created_at", NotNull, QV_NOW, "")                      \
    C(Opt, DateTime, updatedAt, "updated_at", NotNull, QV_NOW, "")                      \
    C(Opt, DateTime, deletedAt, "deleted_at", Nullable, "", "")

// A new shift needs a branch, a user, a start time and the starting cash; it begins as 'open' with
// end_time NULL. end_cash, expected_cash and difference are NotNull and read 0.0 until written, so
// a zero there is no counted result while the shift is open: test status or end_time first.
// difference is stored, not computed, and must be rewritten whenever either of the amounts it
// comes from changes. The table does not stop a second open shift for the same user or branch; the
// code that opens one has to check.
#define QV_SHIFTS_COLUMNS(C)                                                            \
    C(Key, Int, id, "id", NotNull, "", QV_KEY)                                          \
    C(Req, Int, branchId, "branch_id", NotNull, "", "")                                 \
    C(Req, Int, userId, "user_id", NotNull, "", "")                                     \
    C(Req, DateTime, startTime, "start_time", NotNull, "", "")                          \
    C(Opt, DateTime, endTime, "end_time", Nullable, "", "")                             \
    C(Req, Real, startCash, "start_cash", NotNull, "", "")                              \
    C(Opt, Real, endCash, "end_cash", NotNull, "0.0", "")                               \
    C(Opt, Real, expectedCash, "expected_cash", NotNull, "0.0", "")                     \
    C(Opt, Real, difference, "difference", NotNull, "0.0", "")                          \
    C(Opt, Text, status, "status", NotNull, "'open'", "")                               \
    C(Opt, Text, note, "note", Nullable, "", "")                                        \
    C(Opt, DateTime, createdAt, "created_at", NotNull, QV_NOW, "")                      \
    C(Opt, DateTime, updatedAt, "updated_at", NotNull, QV_NOW, "")                      \
    C(Opt, DateTime, deletedAt, "deleted_at", Nullable, "", "")

// Stock tracked by serial or batch number. Both numbers are Nullable and no constraint asks for
// one, so the writer must make sure a row has the number it is to be found by. Two defaults differ
// from similar tables: quantity starts at 1.0 where inventory starts at 0.0, so a row for a single
// piece can leave it out, and is_synced starts at 0 where products and reservations start at 1, so
// code that stores a row taken from the server must set 1 itself. A NULL expiry_date means no date
// is recorded, and a plain SQL comparison with it selects nothing.
#define QV_SERIAL_BATCH_TRACKING_COLUMNS(C)                                             \
    C(Key, Int, id, "id", NotNull, "", QV_KEY)                                          \
    C(Req, Int, productId, "product_id", NotNull, "", "REFERENCES products (id)")       \
    C(Req, Int, branchId, "branch_id", NotNull, "", "REFERENCES branches (id)")         \
    C(Opt, Text, serialNumber, "serial_number", Nullable, "", "")                       \
    C(Opt, Text, batchNumber, "batch_number", Nullable, "", "")                         \
    C(Opt, DateTime, expiryDate, "expiry_date", Nullable, "", "")                       \
    C(Opt, Real, quantity, "quantity", NotNull, "1.0", "")                              \
    C(Opt, Bool, isSynced, "is_synced", NotNull, "0", "")                               \
    C(Opt, DateTime, createdAt, "created_at", NotNull, QV_NOW, "")                      \
    C(Opt, DateTime, updatedAt, "updated_at", Nullable, "", "")                         \
    C(Opt, Int, copyMark, "copy_mark", Nullable, "", "")

// Several rows for one product form its price steps. With steps at 10.0 and 50.0, a quantity of
// 30.0 reaches only the first and 50.0 reaches both, so a lookup has to pick the highest
// min_quantity that is not above the quantity sold. Nothing forbids two rows with the same step,
// and SQLite promises no row order without ORDER BY, so the lookup should order its result fully.
// The rows name neither a branch nor a unit: a step belongs to the product as a whole.
#define QV_WHOLESALE_PRICES_COLUMNS(C)                                                  \
    C(Key, Int, id, "id", NotNull, "", QV_KEY)                                          \
    C(Req, Int, productId, "product_id", NotNull, "", "REFERENCES products (id)")       \
    C(Req, Real, minQuantity, "min_quantity", NotNull, "", "")                          \
    C(Req, Real, price, "price", NotNull, "", "")                                       \
    C(Opt, DateTime, createdAt, "created_at", NotNull, QV_NOW, "")                      \
    C(Opt, DateTime, updatedAt, "updated_at", Nullable, "", "")

// Must follow restaurant_tables because of table_id, which stays NULL while no table is assigned.
// is_synced defaults to 1, so a reservation made or edited on the device has to be given 0
// explicitly. If base_values holds a pax of 4 and the row now says 6 with all else equal, the
// upload sends pax alone; base_values must therefore keep the values from before the first pending
// edit and not be overwritten by a second one. change_count is NotNull from 0, so adding 1 to it
// never yields NULL, but no trigger is declared here to raise it.
#define QV_RESERVATIONS_COLUMNS(C)                                                             \
    C(Key, Int, id, "id", NotNull, "", QV_KEY)                                                 \
    C(Req, Int, branchId, "branch_id", NotNull, "", "REFERENCES branches (id)")                \
    C(Req, Text, customerName, "customer_name", NotNull, "", "")                               \
    C(Opt, Text, contact, "contact", Nullable, "", "")                                         \
    C(Req, DateTime, reservationTime, "reservation_time", NotNull, "", "")                     \
    C(Req, Int, pax, "pax", NotNull, "", "")                                                   \
    C(Opt, Int, tableId, "table_id", Nullable, "", "REFERENCES restaurant_tables (id)")        \
    C(Opt, Text, status, "status", NotNull, "'pending'", "")                                   \
    C(Opt, Text, note, "note", Nullable, "", "")                                               \
    C(Opt, Bool, isSynced, "is_synced", NotNull, "1", "")                                      \
    C(Opt, DateTime, createdAt, "created_at", NotNull, QV_NOW, "")                             \
    C(Opt, DateTime, updatedAt, "updated_at", Nullable, "", "")                                \
    C(Opt, Text, clientId, "client_id", Nullable, "", "")                                      \
    C(Opt, Int, changeCount, "change_count", NotNull, "0", "")                                 \
    C(Opt, Int, userId, "user_id", Nullable, "", "")                                           \
    C(Opt, Int, storeId, "store_id", Nullable, "", "")                                         \
    C(Opt, Text, baseValues, "base_values", Nullable, "", "")

// Tiers name no store or branch, so one set serves the whole database file. min_sales_goal
// defaults to 0.0, a goal that sales of zero already meet: with tiers at 0.0 and 1000.0, sales of
// 400.0 reach only the first. No constraint keeps the goals distinct or the rate within a range.
// Like stores, this table is marked NoCompanion in QV_TABLES yet still passes a companion name
// there, because T takes the same seven arguments for each table.
#define QV_COMMISSION_TIERS_COLUMNS(C)                                                  \
    C(Key, Int, id, "id", NotNull, "", QV_KEY)                                          \
    C(Req, Text, name, "name", NotNull, "", "")                                         \
    C(Req, Real, rate, "rate", NotNull, "", "")                                         \
    C(Opt, Real, minSalesGoal, "min_sales_goal", NotNull, "0.0", "")                    \
    C(Opt, DateTime, createdAt, "created_at", NotNull, QV_NOW, "")                      \
    C(Opt, DateTime, updatedAt, "updated_at", Nullable, "", "")

// start_date and end_date are required Unix seconds, but start_time and end_time are optional
// text, unlike shifts.start_time, which is a DateTime; the two kinds cannot be compared directly.
// usage_limit, max_discount and max_applications are 0 when an insert leaves them out, so a reader
// has to tell that 0 from a real limit before comparing against it. usage_count is as old as
// copy_mark: a count of 8 with one sale booked after that mark stands for 9 uses. description
// defaults to quoted empty SQL text, so it is never NULL.
#define QV_PROMOTIONS_COLUMNS(C)                                                        \
    C(Key, Int, id, "id", NotNull, "", QV_KEY)                                          \
    C(Req, Int, storeId, "store_id", NotNull, "", "REFERENCES stores (id)")             \
    C(Opt, Int, branchId, "branch_id", Nullable, "", "REFERENCES branches (id)")        \
    C(Req, Text, name, "name", NotNull, "", "")                                         \
    C(Opt, Text, description, "description", NotNull, "''", "")                        \
    C(Req, Text, type, "type", NotNull, "", "")                                         \
    C(Opt, Real, value, "value", NotNull, "0.0", "")                                    \
    C(Opt, Real, minSubtotal, "min_subtotal", NotNull, "0.0", "")                       \
    C(Opt, Real, maxDiscount, "max_discount", NotNull, "0.0", "")                       \
    C(Opt, Text, code, "code", Nullable, "", "")                                        \
    C(Opt, Int, usageLimit, "usage_limit", NotNull, "0", "")                            \
    C(Opt, Int, usageCount, "usage_count", NotNull, "0", "")                            \
    C(Opt, Bool, memberOnly, "member_only", NotNull, "0", "")                           \
    C(Req, DateTime, startDate, "start_date", NotNull, "", "")                          \
    C(Req, DateTime, endDate, "end_date", NotNull, "", "")                              \
    C(Opt, Text, startTime, "start_time", Nullable, "", "")                             \
    C(Opt, Text, endTime, "end_time", Nullable, "", "")                                 \
    C(Opt, Text, daysOfWeek, "days_of_week", Nullable, "", "")                          \
    C(Opt, Bool, isActive, "is_active", NotNull, "1", "")                               \
    C(Opt, Int, priority, "priority", NotNull, "0", "")                                 \
    C(Opt, Int, maxApplications, "max_applications", NotNull, "0", "")                  \
    C(Opt, DateTime, createdAt, "created_at", NotNull, QV_NOW, "")                      \
    C(Opt, DateTime, updatedAt, "updated_at", Nullable, "", "")                         \
    C(Opt, Int, copyMark, "copy_mark", Nullable, "", "")

// Comes last because it refers to promotions, products and categories. product_id and category_id
// are both Nullable and no CHECK asks for exactly one, so readers must handle a rule that names
// both or neither. is_trigger defaults to 1, so a rule that is not a trigger must store 0 itself.
// min_qty is an Int while order_items.quantity is a Real: half a unit, 0.5, does not reach the
// default of 1. The last column of a list has no trailing backslash; a column added below it needs
// one put on the line above, or the macro ends early.
#define QV_PROMOTION_RULES_COLUMNS(C)                                                          \
    C(Key, Int, id, "id", NotNull, "", QV_KEY)                                                 \
    C(Req, Int, promotionId, "promotion_id", NotNull, "", "REFERENCES promotions (id)")        \
    C(Opt, Int, productId, "product_id", Nullable, "", "REFERENCES products (id)")             \
    C(Opt, Int, categoryId, "category_id", Nullable, "", "REFERENCES categories (id)")         \
    C(Opt, Int, minQty, "min_qty", NotNull, "1", "")                                           \
    C(Opt, Bool, isTrigger, "is_trigger", NotNull, "1", "")                                    \
    C(Opt, Text, rewardType, "reward_type", Nullable, "", "")                                  \
    C(Opt, Real, rewardValue, "reward_value", NotNull, "0.0", "")                              \
    C(Opt, Int, rewardProductId, "reward_product_id", Nullable, "", "REFERENCES products (id)")

// The 18 tables in creation order (the order a new file receives them).
#define QV_TABLES(T)                                                                                              \
    T(Stores, stores, "stores", Store, NoCompanion, StoresCompanion, QV_STORES_COLUMNS)                           \
    T(Branches, branches, "branches", Branche, WithCompanion, BranchesCompanion, QV_BRANCHES_COLUMNS)             \
    T(Categories, categories, "categories", Category, WithCompanion, CategoriesCompanion, QV_CATEGORIES_COLUMNS)  \
    T(Products, products, "products", Product, WithCompanion, ProductsCompanion, QV_PRODUCTS_COLUMNS)             \
    T(Inventory, inventory, "inventory", InventoryData, WithCompanion, InventoryCompanion, QV_INVENTORY_COLUMNS)  \
    T(Orders, orders, "orders", Order, WithCompanion, OrdersCompanion, QV_ORDERS_COLUMNS)                         \
    T(ProductUnits, productUnits, "product_units", ProductUnit, WithCompanion, ProductUnitsCompanion,             \
      QV_PRODUCT_UNITS_COLUMNS)                                                                                   \
    T(OrderItems, orderItems, "order_items", OrderItem, WithCompanion, OrderItemsCompanion, QV_ORDER_ITEMS_COLUMNS) \
    T(OrderPayments, orderPayments, "order_payments", OrderPayment, WithCompanion, OrderPaymentsCompanion,        \
      QV_ORDER_PAYMENTS_COLUMNS)                                                                                  \
    T(Floors, floors, "floors", Floor, WithCompanion, FloorsCompanion, QV_FLOORS_COLUMNS)                         \
    T(RestaurantTables, restaurantTables, "restaurant_tables", RestaurantTable, WithCompanion,                    \
      RestaurantTablesCompanion, QV_RESTAURANT_TABLES_COLUMNS)                                                    \
    T(Shifts, shifts, "shifts", Shift, WithCompanion, ShiftsCompanion, QV_SHIFTS_COLUMNS)                         \
    T(SerialBatchTracking, serialBatchTracking, "serial_batch_tracking", SerialBatchTrackingData, WithCompanion,  \
      SerialBatchTrackingCompanion, QV_SERIAL_BATCH_TRACKING_COLUMNS)                                             \
    T(WholesalePrices, wholesalePrices, "wholesale_prices", WholesalePrice, WithCompanion,                        \
      WholesalePricesCompanion, QV_WHOLESALE_PRICES_COLUMNS)                                                      \
    T(Reservations, reservations, "reservations", Reservation, WithCompanion, ReservationsCompanion,              \
      QV_RESERVATIONS_COLUMNS)                                                                                    \
    T(CommissionTiers, commissionTiers, "commission_tiers", CommissionTier, NoCompanion, CommissionTiersCompanion, \
      QV_COMMISSION_TIERS_COLUMNS)                                                                                \
    T(Promotions, promotions, "promotions", Promotion, WithCompanion, PromotionsCompanion, QV_PROMOTIONS_COLUMNS) \
    T(PromotionRules, promotionRules, "promotion_rules", PromotionRule, WithCompanion, PromotionRulesCompanion,   \
      QV_PROMOTION_RULES_COLUMNS)
