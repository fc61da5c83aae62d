#pragma once

#include <QByteArrayView>
#include <QList>

#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

#include "features/product/models/product.h"

namespace product {

struct ProductRowsData;

// Many products read at once, held compactly: each row's numbers in one array and all its texts
// as UTF-8 in one buffer, a branch's, a category's and a type's text stored once. A read of the
// whole catalogue then costs a few allocations instead of one object and half a dozen strings a
// row; a product is built only when asked for. Copies share the rows.
class ProductRows {
public:
    enum Text : std::uint8_t { Name, Sku, ImageUrl, Description, BranchName, CategoryName, ProductType, UploadError,
                               ClientId, TextCount };

    struct Numbers {
        qint64 id = 0;
        qint64 storeId = 0;
        std::optional<qint64> branchId;
        double price = 0;
        qint64 categoryId = 0;
        bool trackStock = true;
        bool hasSerialNumber = false;
        bool hasBatchNumber = false;
        bool isWeighable = false;
    };

    // Fills rows on the reading side; the rows are shared from take() on.
    class Builder {
    public:
        Builder();
        ~Builder();
        void reserve(qsizetype rows);
        // A text to a row: NULL as std::nullopt. The same bytes under the same key (a branch id, a
        // category id) are stored once; a key of none stores them again each time.
        void append(const Numbers& numbers, const std::optional<QByteArrayView> (&texts)[TextCount]);
        ProductRows take();

    private:
        struct Shared;
        std::shared_ptr<ProductRowsData> m_data;
        std::unique_ptr<Shared> m_shared;
    };

    ProductRows();

    qsizetype size() const;
    bool isEmpty() const { return size() == 0; }
    // The product of row i, built from its stored fields (no stock figure).
    Product at(qsizetype i) const;
    Product first() const { return at(0); }
    qint64 idAt(qsizetype i) const;
    QList<Product> toList() const;

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Product;
        using difference_type = qsizetype;
        using pointer = void;
        using reference = Product;
        const_iterator() = default;
        const_iterator(const ProductRows* rows, qsizetype i) : m_rows(rows), m_i(i) {}
        Product operator*() const { return m_rows->at(m_i); }
        const_iterator& operator++()
        {
            ++m_i;
            return *this;
        }
        const_iterator operator++(int)
        {
            auto was = *this;
            ++m_i;
            return was;
        }
        bool operator==(const const_iterator& o) const { return m_i == o.m_i; }

    private:
        const ProductRows* m_rows = nullptr;
        qsizetype m_i = 0;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

private:
    explicit ProductRows(std::shared_ptr<const ProductRowsData> data) : m_data(std::move(data)) {}
    std::shared_ptr<const ProductRowsData> m_data;
};

} // namespace product
