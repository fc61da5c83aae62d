#pragma once

// Row classes, companions and table classes of the 18 local tables, expanded from the declarations
// in tables/tables.h. Nothing here is written per table by hand.
//
// Row (e.g. database::Product): immutable; getters named like the fields (row.name()), nullable
//   columns as std::optional; Row(Row::Data{...}) builds one, copyWith([](auto& d){...}) a changed
//   copy; ==, hashCode()/qHash, toString(), toJson() (QJsonObject), toJsonText() (keys in column
//   order), fromJson().
// Companion (e.g. database::ProductsCompanion): one Value<T> holder per column, absent unless set;
//   an aggregate, so ProductsCompanion{.id = 5, .name = "Tea"} works (fields in column order).
//   insert(required..., others) takes the required columns as plain values. toColumns() lists the
//   present columns by SQL name.
// Table (e.g. database::ProductsTable): columns by field name for filters (table.price.gt(100)),
//   map(row, prefix), validateIntegrity(companion, isInserting), createAlias(name).

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstddef>
#include <optional>
#include <utility>

#include "core/database/expressions.h"
#include "core/database/sql_types.h"
#include "core/database/tables/tables.h"
#include "core/utils/result.h"

class QJsonObject;

namespace database {

// Receives a companion's present values in column order (implemented over sqlite3 in the .cpp).
class ParamBinder {
public:
    virtual ~ParamBinder() = default;
    virtual void bindNull() = 0;
    virtual void bindInt(qint64 v) = 0;
    virtual void bindDouble(double v) = 0;
    virtual void bindText(const QString& v) = 0;
};

namespace detail {
inline void bindValue(ParamBinder& b, const Value<qint64>& v)
{
    v.isNull() ? b.bindNull() : b.bindInt(*v.value());
}
inline void bindValue(ParamBinder& b, const Value<double>& v)
{
    v.isNull() ? b.bindNull() : b.bindDouble(*v.value());
}
inline void bindValue(ParamBinder& b, const Value<QString>& v)
{
    v.isNull() ? b.bindNull() : b.bindText(*v.value());
}
inline void bindValue(ParamBinder& b, const Value<bool>& v)
{
    v.isNull() ? b.bindNull() : b.bindInt(*v.value() ? 1 : 0);
}
inline void bindValue(ParamBinder& b, const Value<QDateTime>& v)
{
    if (v.isNull() || !v.value()->isValid())
        b.bindNull();
    else
        b.bindInt(v.value()->toSecsSinceEpoch());
}
template <class T>
SqlValue toSql(const Value<T>& v)
{
    return v.isNull() ? SqlValue() : SqlValue(*v.value());
}
} // namespace detail

// A companion seen without its type, as the writer needs it.
struct CompanionRef {
    const TableInfo* table;
    quint64 present;
    quint64 nulls;
    const void* object;
    void (*bind)(const void*, ParamBinder&);
    QString (*describe)(const void*);
    std::optional<qint64> (*idOf)(const void*);

    template <class C>
    static CompanionRef of(const C& c)
    {
        return {&C::tableInfo(),
                c.presentMask(),
                c.nullMask(),
                &c,
                [](const void* o, ParamBinder& b) { static_cast<const C*>(o)->bindPresent(b); },
                [](const void* o) { return static_cast<const C*>(o)->toString(); },
                [](const void* o) { return static_cast<const C*>(o)->id.value(); }};
    }
};

// What every table object shares: its description and the name statements use for it.
class TableBase {
public:
    TableBase(const TableInfo& info, const QString& alias);

    const TableInfo& info() const { return *m_info; }
    QString actualTableName() const { return m_info->name(); }
    // The alias when one is set, else the SQL name.
    const QString& aliasedName() const { return m_statementName; }
    const QString& statementName() const { return m_statementName; }
    bool isAliased() const { return m_statementName != actualTableName(); }
    QStringList columnNames() const;
    QStringList primaryKey() const { return {QStringLiteral("id")}; }
    // The write check over a column map (the typed tables also take their companion).
    VerificationResult validateIntegrity(const ColumnMap& values, bool isInserting) const;
    // True when any of this table's columns is non-null under the prefix (a matched outer join).
    bool hasAnyValue(const QueryRow& row, const QString& prefix) const;

private:
    const TableInfo* m_info;
    QString m_statementName;
};

} // namespace database

// ---- Expansion helpers

#define QV_CPP_Int qint64
#define QV_CPP_Real double
#define QV_CPP_Text QString
#define QV_CPP_Bool bool
#define QV_CPP_DateTime QDateTime
#define QV_FIELD_NotNull(kind) QV_CPP_##kind
#define QV_FIELD_Nullable(kind) std::optional<QV_CPP_##kind>
#define QV_FIELD_TYPE(kind, null) QV_FIELD_##null(kind)

#define QV_DATA_MEMBER(role, kind, field, sql, null, def, cons) QV_FIELD_TYPE(kind, null) field{};
#define QV_GETTER(role, kind, field, sql, null, def, cons) \
    const QV_FIELD_TYPE(kind, null) & field() const { return m_d.field; }
#define QV_COMPANION_MEMBER(role, kind, field, sql, null, def, cons) Value<QV_CPP_##kind> field{};
#define QV_COLUMN_MEMBER(role, kind, field, sql, null, def, cons) Column<QV_CPP_##kind> field{statementName(), sql};

#define QV_INSERT_PARAM_Key(kind, field)
#define QV_INSERT_PARAM_Opt(kind, field)
#define QV_INSERT_PARAM_Req(kind, field) QV_CPP_##kind field,
#define QV_INSERT_PARAM(role, kind, field, sql, null, def, cons) QV_INSERT_PARAM_##role(kind, field)

#define QV_DECLARE_ROW(Decl, accessor, sqlName, Row, flag, Companion, COLUMNS)                      \
    class Row {                                                                                     \
    public:                                                                                         \
        struct Data {                                                                               \
            COLUMNS(QV_DATA_MEMBER)                                                                 \
        };                                                                                          \
        Row() = default;                                                                            \
        explicit Row(Data d) : m_d(std::move(d)) {}                                                 \
        COLUMNS(QV_GETTER)                                                                          \
        const Data& data() const { return m_d; }                                                    \
        template <class F>                                                                          \
        Row copyWith(F&& modify) const                                                              \
        {                                                                                           \
            Data d = m_d;                                                                           \
            modify(d);                                                                              \
            return Row(std::move(d));                                                               \
        }                                                                                           \
        static const TableInfo& tableInfo();                                                        \
        bool operator==(const Row& other) const;                                                    \
        size_t hashCode() const;                                                                    \
        QString toString() const;                                                                   \
        QJsonObject toJson() const;                                                                 \
        QByteArray toJsonText() const;                                                              \
        static Result<Row> fromJson(const QJsonObject& json);                                       \
                                                                                                    \
    private:                                                                                        \
        Data m_d;                                                                                   \
    };                                                                                              \
    inline size_t qHash(const Row& row, size_t seed = 0) { return row.hashCode() ^ seed; }

#define QV_DECLARE_COMPANION_NoCompanion(Row, Companion, COLUMNS)
#define QV_DECLARE_COMPANION_WithCompanion(Row, Companion, COLUMNS)                                 \
    struct Companion {                                                                              \
        COLUMNS(QV_COMPANION_MEMBER)                                                                \
        static const TableInfo& tableInfo() { return Row::tableInfo(); }                            \
        /* The required columns as plain values; everything else from others. */                   \
        static Companion insert(COLUMNS(QV_INSERT_PARAM) Companion others = absentValues());         \
        /* Every holder absent. */                                                                  \
        static Companion absentValues();                                                            \
        /* Every column present with the row's value. */                                            \
        static Companion fromRow(const Row& row);                                                   \
        /* A copy whose id is replaced when one is given. */                                        \
        Companion copyWith(Value<qint64> newId = {}) const;                                         \
        ColumnMap toColumns() const;                                                                \
        quint64 presentMask() const;                                                                \
        quint64 nullMask() const;                                                                   \
        void bindPresent(ParamBinder& binder) const;                                                \
        QString toString() const;                                                                   \
        bool operator==(const Companion& other) const = default;                                    \
    };

#define QV_TABLE_COMPANION_NoCompanion(C) using Companion = void;
#define QV_TABLE_COMPANION_WithCompanion(C)                                                         \
    using Companion = ::database::C;                                                                \
    VerificationResult validateIntegrity(const Companion& values, bool isInserting) const;          \
    using TableBase::validateIntegrity;

#define QV_DECLARE_TABLE(Decl, accessor, sqlName, RowT, flag, CompanionT, COLUMNS)                  \
    class Decl##Table : public TableBase {                                                          \
    public:                                                                                         \
        using Row = RowT;                                                                           \
        QV_TABLE_COMPANION_##flag(CompanionT)                                                       \
        explicit Decl##Table(const QString& alias = {}) : TableBase(RowT::tableInfo(), alias) {}    \
        COLUMNS(QV_COLUMN_MEMBER)                                                                   \
        static const TableInfo& tableInfo() { return RowT::tableInfo(); }                           \
        /* Reads a row from a result row; prefix is the statement name in joins. */                 \
        static Result<Row> mapRow(const QueryRow& row, const QString& prefix = {});                 \
        Result<Row> map(const QueryRow& row, const QString& prefix = {}) const                      \
        {                                                                                           \
            return mapRow(row, prefix);                                                             \
        }                                                                                           \
        Decl##Table createAlias(const QString& alias) const { return Decl##Table(alias); }          \
    };

#define QV_DECLARE_ALL(Decl, accessor, sqlName, Row, flag, Companion, COLUMNS)                      \
    QV_DECLARE_ROW(Decl, accessor, sqlName, Row, flag, Companion, COLUMNS)                          \
    QV_DECLARE_COMPANION_##flag(Row, Companion, COLUMNS)                                            \
    QV_DECLARE_TABLE(Decl, accessor, sqlName, Row, flag, Companion, COLUMNS)

namespace database {

QV_TABLES(QV_DECLARE_ALL)

// The descriptions of all tables in creation order.
const QList<const TableInfo*>& allTableInfos();
const TableInfo* tableInfoByName(const QString& sqlName);

// The table objects of the database (the generated base of AppDatabase): each is created on its
// first use, from any thread, and kept for the database's life.
class GeneratedDatabase {
public:
    GeneratedDatabase();
    virtual ~GeneratedDatabase();
    GeneratedDatabase(const GeneratedDatabase&) = delete;
    GeneratedDatabase& operator=(const GeneratedDatabase&) = delete;

#define QV_ACCESSOR(Decl, accessor, sqlName, Row, flag, Companion, COLUMNS) const Decl##Table& accessor() const;
    QV_TABLES(QV_ACCESSOR)
#undef QV_ACCESSOR

    // Every table object in creation order.
    QList<const TableBase*> allTables() const;

private:
    struct Tables;
    std::unique_ptr<Tables> m_tables;
};

} // namespace database

// The row classes and companions that no other feature shares a name with are also reachable
// without the namespace, under the names the rest of the app uses.
using database::Branche;
using database::BranchesCompanion;
using database::CategoriesCompanion;
using database::Floor;
using database::FloorsCompanion;
using database::InventoryCompanion;
using database::InventoryData;
using database::Order;
using database::OrderItem;
using database::OrderItemsCompanion;
using database::OrderPaymentsCompanion;
using database::OrdersCompanion;
using database::ProductsCompanion;
using database::ProductUnit;
using database::ProductUnitsCompanion;
using database::PromotionRulesCompanion;
using database::PromotionsCompanion;
using database::Reservation;
using database::ReservationsCompanion;
using database::RestaurantTable;
using database::RestaurantTablesCompanion;
using database::SerialBatchTrackingCompanion;
using database::SerialBatchTrackingData;
using database::Shift;
using database::ShiftsCompanion;
using database::WholesalePrice;
using database::WholesalePricesCompanion;
