/*
 * Keeps a product catalogue as fixed-size rows plus one byte buffer, and turns a row into a
 * Product on request. Builder::append writes a row's texts into the buffer through store() and
 * keeps their offsets in the row; read() follows an offset back to a string. take() moves the
 * finished data into a ProductRows, which has only const access to it, so copies can share it.
 */
#include "features/product/models/product_rows.h"

#include <QHash>

#include <cstring>
#include <limits>

namespace product {

namespace {
// Marks a missing text. An empty text is different: it has a real offset and a stored length of 0,
// so read() gives an empty string for it and std::nullopt for this.
constexpr std::uint32_t kNull = std::numeric_limits<std::uint32_t>::max();
}

struct ProductRowsData {
    struct Row {
        ProductRows::Numbers numbers;
        // Where each text starts in `text` (its length first), or kNull.
        std::uint32_t text[ProductRows::TextCount];
    };
    std::vector<Row> rows;
    std::vector<char> text;

    // Appends a four-byte length and then the bytes, and returns where the length starts. Into an
    // empty buffer, "Tea" goes at 0 and fills 7 bytes, so the next text starts at 7. An offset
    // stays right when the vector reallocates; a pointer would not.
    std::uint32_t store(QByteArrayView bytes)
    {
        const auto at = std::uint32_t(text.size());
        const auto length = std::uint32_t(bytes.size());
        const auto* head = reinterpret_cast<const char*>(&length);
        text.insert(text.end(), head, head + sizeof length);
        text.insert(text.end(), bytes.data(), bytes.data() + bytes.size());
        return at;
    }

    std::optional<QString> read(const Row& row, ProductRows::Text which) const
    {
        const std::uint32_t at = row.text[which];
        if (at == kNull)
            return std::nullopt;
        std::uint32_t length = 0;
        // Copied rather than read through a cast pointer, because texts are packed without padding
        // and a length may start at an odd offset such as 7.
        std::memcpy(&length, text.data() + at, sizeof length);
        return QString::fromUtf8(text.data() + at + sizeof length, qsizetype(length));
    }
};

// Texts that repeat from row to row, each stored once.
struct ProductRows::Builder::Shared {
    QHash<qint64, std::uint32_t> branchNames;
    QHash<qint64, std::uint32_t> categoryNames;
    // Product types: a handful of values.
    std::vector<std::pair<QByteArray, std::uint32_t>> types;
};

ProductRows::Builder::Builder() : m_data(std::make_shared<ProductRowsData>()), m_shared(std::make_unique<Shared>()) {}

ProductRows::Builder::~Builder() = default;

void ProductRows::Builder::reserve(qsizetype rows)
{
    // A negative count cast to size_t would become a huge reservation, hence the floor of 0.
    m_data->rows.reserve(size_t(std::max<qsizetype>(0, rows)));
    // A name, a SKU and half a description a row, with their lengths.
    m_data->text.reserve(size_t(std::max<qsizetype>(0, rows)) * 64);
}

void ProductRows::Builder::append(const Numbers& numbers, const std::optional<QByteArrayView> (&texts)[TextCount])
{
    ProductRowsData& d = *m_data;
    ProductRowsData::Row row{numbers, {}};
    // The first row with a key decides the offset for that key, kNull included; later rows reuse
    // it without looking at their own text.
    auto keyed = [&d, &texts](QHash<qint64, std::uint32_t>& seen, qint64 key, Text which) {
        const auto found = seen.constFind(key);
        if (found != seen.cend())
            return *found;
        const std::uint32_t at = texts[which] ? d.store(*texts[which]) : kNull;
        seen.insert(key, at);
        return at;
    };
    for (int t = 0; t < TextCount; ++t) {
        const auto which = Text(t);
        if (which == BranchName && numbers.branchId) {
            row.text[t] = keyed(m_shared->branchNames, *numbers.branchId, which);
        } else if (which == CategoryName) {
            row.text[t] = keyed(m_shared->categoryNames, numbers.categoryId, which);
        } else if (which == ProductType && texts[t]) {
            // Compared by bytes, since a type has no id. Once 16 types are remembered, a further
            // one is still stored, but again for each row that has it.
            std::uint32_t at = kNull;
            for (const auto& [bytes, stored] : m_shared->types)
                if (QByteArrayView(bytes) == *texts[t])
                    at = stored;
            if (at == kNull) {
                at = d.store(*texts[t]);
                if (m_shared->types.size() < 16)
                    m_shared->types.emplace_back(texts[t]->toByteArray(), at);
            }
            row.text[t] = at;
        } else {
            row.text[t] = texts[t] ? d.store(*texts[t]) : kNull;
        }
    }
    d.rows.push_back(row);
}

ProductRows ProductRows::Builder::take()
{
    // The remembered offsets point into the buffer being handed over, so they must go with it. The
    // builder is then empty and can be filled again.
    m_shared = std::make_unique<Shared>();
    auto data = std::move(m_data);
    m_data = std::make_shared<ProductRowsData>();
    return ProductRows(std::move(data));
}

ProductRows::ProductRows() : m_data(std::make_shared<ProductRowsData>()) {}

qsizetype ProductRows::size() const
{
    return qsizetype(m_data->rows.size());
}

qint64 ProductRows::idAt(qsizetype i) const
{
    // Reads the id without decoding any text; i must be below size().
    return m_data->rows[size_t(i)].numbers.id;
}

Product ProductRows::at(qsizetype i) const
{
    const ProductRowsData& d = *m_data;
    const ProductRowsData::Row& row = d.rows[size_t(i)];
    const Numbers& n = row.numbers;
    // A missing name, SKU or type becomes an empty string, while the optional fields keep the
    // difference between missing and empty.
    return Product(ProductFields{
        .id = n.id,
        .storeId = n.storeId,
        .branchId = n.branchId,
        .name = d.read(row, Name).value_or(QString()),
        .sku = d.read(row, Sku).value_or(QString()),
        .price = n.price,
        .imageUrl = d.read(row, ImageUrl),
        .categoryId = n.categoryId,
        .description = d.read(row, Description),
        .branchName = d.read(row, BranchName),
        .categoryName = d.read(row, CategoryName),
        .trackStock = n.trackStock,
        .stockQuantity = std::nullopt,
        .productType = d.read(row, ProductType).value_or(QString()),
        .hasSerialNumber = n.hasSerialNumber,
        .hasBatchNumber = n.hasBatchNumber,
        .isWeighable = n.isWeighable,
        .uploadError = d.read(row, UploadError),
        .clientId = d.read(row, ClientId),
    });
}

QList<Product> ProductRows::toList() const
{
    QList<Product> out;
    out.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        out.append(at(i));
    return out;
}

} // namespace product
