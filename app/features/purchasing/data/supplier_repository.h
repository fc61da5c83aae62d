#pragma once

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

#include "core/network/repeat_key.h"
#include "core/providers/provider_container.h"
#include "core/utils/result.h"
#include "features/purchasing/data/purchasing_api.h"
#include "features/purchasing/models/supplier.h"

class HttpClient;

// The store's suppliers on the back office; nothing is kept on the device. Every call reads the
// token first and sends nothing without one.
class SupplierRepository {
public:
    SupplierRepository(std::shared_ptr<HttpClient> client, purchasing::TokenSource token);

    // GET /suppliers, with `search` only when the text is not empty (sent unchanged).
    QCoro::Task<Result<RecordList<Supplier>>> getSuppliers(QString search);
    // POST /suppliers with the six keys of the record. Any 2xx is a save: a body that does not read
    // as a supplier gives the record as sent (id 0 for a new one). `write` carries the key a repeat
    // after a lost answer goes under, and learns whether a failure may have been stored.
    QCoro::Task<Result<Supplier>> createSupplier(Supplier supplier, KeyedWrite write = {});
    // PUT /suppliers/{id} with the six keys of the record; its answer is read as for a create.
    QCoro::Task<Result<Supplier>> updateSupplier(Supplier supplier, KeyedWrite write = {});
    // DELETE /suppliers/{id}; the answer's body is not read. `write` notes a failure whose outcome
    // is unknown.
    QCoro::Task<Result<bool>> deleteSupplier(qint64 id, KeyedWrite write = {});

private:
    std::shared_ptr<HttpClient> m_client;
    purchasing::TokenSource m_token;
};

extern const Provider<std::shared_ptr<SupplierRepository>> supplierRepositoryProvider;
