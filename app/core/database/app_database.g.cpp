/*
 * Expands the QV_TABLES list into column metadata, row classes, companions and table accessors.
 * Small per-column macros call overloaded helpers in detail, and the C++ type of a field picks the
 * overload, so nullable fields reach the std::optional versions. Rows are filled from query
 * results by mapRow or from JSON by fromJson; companions hold partly filled values and describe
 * them to verifyColumns as bit masks. Declared column order ties it together: bit i of a mask is
 * column i, and hashing, binding and JSON text follow the same order.
 */
#include "core/database/app_database.g.h"

#include <QHash>
#include <QHashFunctions>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <iterator>
#include <mutex>

namespace database {

// ---- Field helpers shared by every row class

namespace detail {
namespace {

bool fieldEquals(qint64 a, qint64 b) { return a == b; }
// Exact comparison without tolerance; a row holding NaN is not even equal to itself.
bool fieldEquals(double a, double b) { return a == b; }
bool fieldEquals(const QString& a, const QString& b) { return a == b; }
bool fieldEquals(bool a, bool b) { return a == b; }
// Two invalid dates are equal. Valid ones need the same instant and the same time spec: 12:00 UTC
// and 13:00 local time at UTC+1 are one instant but compare unequal.
bool fieldEquals(const QDateTime& a, const QDateTime& b)
{
    if (a.isValid() != b.isValid())
        return false;
    return !a.isValid() || (a.toMSecsSinceEpoch() == b.toMSecsSinceEpoch() && a.timeSpec() == b.timeSpec());
}
// The plain overloads must stay above this template: for types such as qint64 and bool the inner
// call sees only what is declared before it. Two nulls are equal, and a null never equals a value.
template <class T>
bool fieldEquals(const std::optional<T>& a, const std::optional<T>& b)
{
    return a.has_value() == b.has_value() && (!a || fieldEquals(*a, *b));
}

size_t fieldHash(qint64 v) { return ::qHash(v); }
size_t fieldHash(double v) { return ::qHash(v); }
size_t fieldHash(const QString& v) { return ::qHash(v); }
size_t fieldHash(bool v) { return v ? 1231 : 1237; }
// Follows fieldEquals: every invalid date hashes to 0, and the time spec is mixed in because
// equality looks at it too. Change both together, or equal rows may get different hashes.
size_t fieldHash(const QDateTime& v) { return v.isValid() ? ::qHash(v.toMSecsSinceEpoch()) ^ size_t(v.timeSpec()) : 0; }
template <class T>
size_t fieldHash(const std::optional<T>& v)
{
    // The added 1 sets an optional apart from its bare value: an invalid date gives 0 alone but 1
    // inside an optional. Null has a fixed hash of its own.
    return v ? fieldHash(*v) + 1 : 0x5bd1e995;
}
// Depends on order, because the seed is shifted before mixing, so two columns with swapped values
// normally hash differently. With seed 0 and h 5 the result is 0x9e3779be.
size_t hashCombine(size_t seed, size_t h) { return seed ^ (h + 0x9e3779b9 + (seed << 6) + (seed >> 2)); }

QJsonValue jsonValue(qint64 v) { return QJsonValue(v); }
QJsonValue jsonValue(double v) { return QJsonValue(v); }
QJsonValue jsonValue(const QString& v) { return QJsonValue(v); }
QJsonValue jsonValue(bool v) { return QJsonValue(v); }
// Written as milliseconds since the epoch, so one second past it becomes 1000. The time spec is
// not written, and fromJsonValue reads the number back as local time. An invalid date becomes
// null.
QJsonValue jsonValue(const QDateTime& v) { return v.isValid() ? QJsonValue(v.toMSecsSinceEpoch()) : QJsonValue(); }
template <class T>
QJsonValue jsonValue(const std::optional<T>& v)
{
    // A null field is written as an explicit null, so its key still appears in the output.
    return v ? jsonValue(*v) : QJsonValue(QJsonValue::Null);
}

// Appends one member to an object text under construction. The key is not escaped, so it must be a
// plain identifier, as the stringized field names are.
void appendJson(QByteArray& out, const char* key, const QJsonValue& value)
{
    // The caller starts with a lone opening brace, so size 1 means that this is the first member
    // and needs no comma.
    if (out.size() > 1)
        out += ',';
    out += '"';
    out += key;
    out += "\":";
    // QJsonDocument takes only an array or an object at the top, so the value is wrapped in an
    // array and the brackets are cut off again: ["a"] has 5 characters, of which the middle 3 are
    // kept.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    out += wrapped.mid(1, wrapped.size() - 2);
}

// JSON reading: a missing or null value is only accepted for nullable fields.
bool fromJsonValue(const QJsonValue& v, qint64& out)
{
    if (!v.isDouble())
        return false;
    // toInteger keeps whole numbers above 2^53 exact, where a double would round them. For a
    // number with a fraction it falls back to the argument, which truncates: 2.7 is read as 2.
    out = v.toInteger(qint64(v.toDouble()));
    return true;
}
bool fromJsonValue(const QJsonValue& v, double& out)
{
    if (!v.isDouble())
        return false;
    out = v.toDouble();
    return true;
}
bool fromJsonValue(const QJsonValue& v, QString& out)
{
    if (!v.isString())
        return false;
    out = v.toString();
    return true;
}
// Numbers are accepted besides true and false: 0 is false, anything else true.
bool fromJsonValue(const QJsonValue& v, bool& out)
{
    if (v.isBool())
        out = v.toBool();
    else if (v.isDouble())
        out = v.toDouble() != 0.0;
    else
        return false;
    return true;
}
// Accepts what jsonValue writes, milliseconds, and also ISO text, which is converted to local
// time. Text that cannot be parsed gives an invalid date, so the caller reports a wrong type.
bool fromJsonValue(const QJsonValue& v, QDateTime& out)
{
    if (v.isDouble())
        out = QDateTime::fromMSecsSinceEpoch(v.toInteger(qint64(v.toDouble())));
    else if (v.isString())
        out = QDateTime::fromString(v.toString(), Qt::ISODateWithMs).toLocalTime();
    else
        return false;
    return out.isValid();
}

// Chosen for fields that are not optional. A missing key and an explicit null end in the same
// error, and out stays untouched unless the conversion succeeds.
template <class T>
bool jsonField(const QJsonObject& json, const char* key, T& out, QString& error)
{
    const QJsonValue v = json.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) {
        error = QStringLiteral("The field %1 is missing").arg(QLatin1String(key));
        return false;
    }
    if (!fromJsonValue(v, out)) {
        error = QStringLiteral("The field %1 has the wrong type").arg(QLatin1String(key));
        return false;
    }
    return true;
}
// The more specialised overload, which wins for std::optional fields. Missing or null clears the
// field and succeeds, but a value of the wrong type is still an error and does not pass as null.
template <class T>
bool jsonField(const QJsonObject& json, const char* key, std::optional<T>& out, QString& error)
{
    const QJsonValue v = json.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) {
        out.reset();
        return true;
    }
    T value{};
    if (!fromJsonValue(v, value)) {
        error = QStringLiteral("The field %1 has the wrong type").arg(QLatin1String(key));
        return false;
    }
    out = std::move(value);
    return true;
}

// Result-row reading.
void convert(const SqlValue& v, qint64& out) { out = v.toInt(); }
void convert(const SqlValue& v, double& out) { out = v.toDouble(); }
void convert(const SqlValue& v, QString& out) { out = v.toText(); }
void convert(const SqlValue& v, bool& out) { out = v.toBool(); }
void convert(const SqlValue& v, QDateTime& out) { out = v.toDateTime(); }

// Prefix o and column id give the key o.id; without a prefix it is plain id. The key is handed
// back so that readField can name the column in its error.
SqlValue lookup(const QueryRow& row, const QString& prefix, const QString& sqlName, QString& key)
{
    key = prefix.isEmpty() ? sqlName : prefix + QLatin1Char('.') + sqlName;
    return row.value(key);
}

// Refuses null before converting, so a NOT NULL field is never silently filled with a default such
// as 0 or an empty text.
template <class T>
bool readField(const QueryRow& row, const QString& prefix, const QString& sqlName, T& out, QString& error)
{
    QString key;
    const SqlValue v = lookup(row, prefix, sqlName, key);
    if (v.isNull()) {
        error = QStringLiteral("Unexpected null value in the NOT NULL column %1").arg(key);
        return false;
    }
    convert(v, out);
    return true;
}
// Nothing can fail here, so the error parameter has no name; it stays in the signature so that
// QV_READ can call either overload without knowing the type.
template <class T>
bool readField(const QueryRow& row, const QString& prefix, const QString& sqlName, std::optional<T>& out, QString&)
{
    QString key;
    const SqlValue v = lookup(row, prefix, sqlName, key);
    if (v.isNull()) {
        out.reset();
        return true;
    }
    T value{};
    convert(v, value);
    out = std::move(value);
    return true;
}

// Checks a table's declarations at compile time, through the static_assert in QV_DEFINE_ALL. The
// upper limit is 64 columns because the present and null masks are quint64 values with one bit per
// column.
constexpr bool columnsConsistent(const ColumnInfo* cols, int n)
{
    if (n < 1 || n > 64)
        return false;
    for (int i = 0; i < n; ++i) {
        const ColumnInfo& c = cols[i];
        // An empty text means no default. The pointer is read here, so defaultSql must not be
        // null.
        const bool hasDefault = c.defaultSql[0] != '\0';
        // Exactly one key, and it comes first: a Key at any other position fails, and so does
        // another role at position 0.
        if ((c.role == ColumnRole::Key) != (i == 0))
            return false;
        if (c.role == ColumnRole::Key && (c.nullable || hasDefault || c.kind != ColumnKind::Int))
            return false;
        // A required column has nothing to fall back on, so being nullable or having a default
        // contradicts the role.
        if (c.role == ColumnRole::Required && (c.nullable || hasDefault))
            return false;
        // An optional column may be left out of an insert, so it needs either null or a default to
        // fall back on. A NOT NULL column without a default that is declared Opt stops the build
        // here.
        if (c.role == ColumnRole::Optional && !c.nullable && !hasDefault)
            return false;
    }
    return true;
}

} // namespace
} // namespace detail

// ---- TableBase

TableBase::TableBase(const TableInfo& info, const QString& alias)
    : m_info(&info), m_statementName(alias.isEmpty() ? info.name() : alias)
{
}

QStringList TableBase::columnNames() const
{
    QStringList names;
    for (const ColumnInfo& c : *m_info)
        names << QString::fromLatin1(c.sqlName);
    return names;
}

// Reduces a name-to-value list to the two masks and judges it with the same verifyColumns that
// companions use, so both routes obey the same rules.
VerificationResult TableBase::validateIntegrity(const ColumnMap& values, bool isInserting) const
{
    quint64 present = 0;
    quint64 nulls = 0;
    VerificationResult unknown;
    for (const auto& [name, value] : values) {
        const int i = m_info->indexOf(name);
        // An unknown name has no bit, so it is kept aside and added once verifyColumns has made
        // its result.
        if (i < 0) {
            unknown.add(name, QStringLiteral("No such column in this table"));
            continue;
        }
        // The 1 must be 64 bits wide, since a plain int shift would overflow for the later columns
        // of a wide table. A name listed twice sets the same bit, and a single null entry is
        // enough to mark the column null.
        present |= quint64(1) << i;
        if (value.isNull())
            nulls |= quint64(1) << i;
    }
    VerificationResult result = verifyColumns(*m_info, present, nulls, isInserting);
    for (const auto& [field, reason] : unknown.errors())
        result.add(field, reason);
    return result;
}

// Tells whether a joined table matched at all. An outer join without a match leaves its columns
// null, and mapRow would then fail on the key, so ask this first.
bool TableBase::hasAnyValue(const QueryRow& row, const QString& prefix) const
{
    for (const ColumnInfo& c : *m_info) {
        const QString name = QString::fromLatin1(c.sqlName);
        if (!row.value(prefix.isEmpty() ? name : prefix + QLatin1Char('.') + name).isNull())
            return true;
    }
    return false;
}

// ---- Expansion of every table

#define QV_NULLABLE_NotNull false
#define QV_NULLABLE_Nullable true
// The suffix is pasted from the role word in a COLUMNS list. A new role word needs a define here
// and a QV_INSERT_ASSIGN_ macro as well, or the expansion does not compile.
#define QV_ROLE_Key ColumnRole::Key
#define QV_ROLE_Req ColumnRole::Required
#define QV_ROLE_Opt ColumnRole::Optional
// The flag word decides between the stringized class name and an empty text for tables without a
// companion.
#define QV_COMPANION_NAME_WithCompanion(C) #C
#define QV_COMPANION_NAME_NoCompanion(C) ""

// Ends in a comma so that the expansions line up as array elements. The values follow the member
// order of ColumnInfo, so reordering that struct means reordering this line.
#define QV_COLUMN_INFO(role, kind, field, sql, null, def, cons) \
    ColumnInfo{sql, #field, ColumnKind::kind, QV_NULLABLE_##null, QV_ROLE_##role, def, cons},

// Starts with && so that the expansions extend the "return true" in operator==, which then stops
// at the first differing field.
#define QV_EQ(role, kind, field, sql, null, def, cons) &&detail::fieldEquals(m_d.field, other.m_d.field)
#define QV_HASH(role, kind, field, sql, null, def, cons) h = detail::hashCombine(h, detail::fieldHash(m_d.field));
#define QV_TO_STRING(role, kind, field, sql, null, def, cons) \
    parts << QStringLiteral(#field ": ") + detail::formatField(m_d.field);
// JSON keys are the C++ field names, whereas QV_READ uses the SQL column names. Renaming a field
// therefore changes the JSON but not the database.
#define QV_TO_JSON(role, kind, field, sql, null, def, cons) o.insert(QStringLiteral(#field), detail::jsonValue(m_d.field));
#define QV_TO_JSON_TEXT(role, kind, field, sql, null, def, cons) detail::appendJson(out, #field, detail::jsonValue(m_d.field));
// Returns from the enclosing function at the first bad field, so json, d and error must be in
// scope there under those names.
#define QV_FROM_JSON(role, kind, field, sql, null, def, cons) \
    if (!detail::jsonField(json, #field, d.field, error))     \
        return Err(error);
#define QV_READ(role, kind, field, sql, null, def, cons)                         \
    if (!detail::readField(row, prefix, QStringLiteral(sql), d.field, error)) \
        return Err(error);

// Key and optional columns expand to nothing: the caller sets them, if at all, in the others
// argument of insert(). Required columns are parameters of their own and overwrite whatever others
// holds for them.
#define QV_INSERT_ASSIGN_Key(field)
#define QV_INSERT_ASSIGN_Opt(field)
#define QV_INSERT_ASSIGN_Req(field) others.field = std::move(field);
#define QV_INSERT_ASSIGN(role, kind, field, sql, null, def, cons) QV_INSERT_ASSIGN_##role(field)
#define QV_FROM_ROW(role, kind, field, sql, null, def, cons) c.field = row.field();
// The bit moves on for absent columns too, which keeps bit i on column i. With only the first and
// third columns present the mask is 1 | 4 = 5. The m and bit variables belong to the enclosing
// function.
#define QV_PRESENT_BIT(role, kind, field, sql, null, def, cons) \
    if (field.present())                                        \
        m |= bit;                                               \
    bit <<= 1;
#define QV_NULL_BIT(role, kind, field, sql, null, def, cons) \
    if (field.isNull())                                      \
        m |= bit;                                            \
    bit <<= 1;
// The binder is given no column name, so the statement must place its parameters for the present
// columns in this same declared order.
#define QV_BIND(role, kind, field, sql, null, def, cons) \
    if (field.present())                                 \
        detail::bindValue(binder, field);
// Absent columns are left out altogether, whereas a present null is kept as an entry; the two mean
// different things to validateIntegrity.
#define QV_TO_COLUMN(role, kind, field, sql, null, def, cons) \
    if (field.present())                                      \
        m.append({QStringLiteral(sql), detail::toSql(field)});
#define QV_COMPANION_TO_STRING(role, kind, field, sql, null, def, cons) \
    parts << QStringLiteral(#field ": ") + field.toString();

// Tables flagged NoCompanion get no typed insert class; their values can still be checked through
// TableBase::validateIntegrity with a column map.
#define QV_DEFINE_COMPANION_NoCompanion(Decl, Row, Companion, COLUMNS)
// In insert(), others is taken by value, completed with the required fields and returned, so the
// caller's companion stays as it was. copyWith() replaces nothing but the id, and only if the new
// one is present, so the key field of each table used here must be called id. The masks and
// toColumns() are computed afresh on each call and so follow later changes to the fields.
// toString() lists absent fields too.
#define QV_DEFINE_COMPANION_WithCompanion(Decl, Row, Companion, COLUMNS)                          \
    Companion Companion::insert(COLUMNS(QV_INSERT_PARAM) Companion others)                        \
    {                                                                                             \
        COLUMNS(QV_INSERT_ASSIGN)                                                                 \
        return others;                                                                            \
    }                                                                                             \
    Companion Companion::absentValues() { return Companion{}; }                                   \
    Companion Companion::fromRow(const Row& row)                                                  \
    {                                                                                             \
        Companion c;                                                                              \
        COLUMNS(QV_FROM_ROW)                                                                      \
        return c;                                                                                 \
    }                                                                                             \
    Companion Companion::copyWith(Value<qint64> newId) const                                      \
    {                                                                                             \
        Companion c = *this;                                                                      \
        if (newId.present())                                                                      \
            c.id = std::move(newId);                                                              \
        return c;                                                                                 \
    }                                                                                             \
    ColumnMap Companion::toColumns() const                                                        \
    {                                                                                             \
        ColumnMap m;                                                                              \
        COLUMNS(QV_TO_COLUMN)                                                                     \
        return m;                                                                                 \
    }                                                                                             \
    quint64 Companion::presentMask() const                                                        \
    {                                                                                             \
        quint64 m = 0, bit = 1;                                                                   \
        COLUMNS(QV_PRESENT_BIT)                                                                   \
        return m;                                                                                 \
    }                                                                                             \
    quint64 Companion::nullMask() const                                                           \
    {                                                                                             \
        quint64 m = 0, bit = 1;                                                                   \
        COLUMNS(QV_NULL_BIT)                                                                      \
        return m;                                                                                 \
    }                                                                                             \
    void Companion::bindPresent(ParamBinder& binder) const { COLUMNS(QV_BIND) }                   \
    QString Companion::toString() const                                                           \
    {                                                                                             \
        QStringList parts;                                                                        \
        COLUMNS(QV_COMPANION_TO_STRING)                                                           \
        return QStringLiteral(#Companion "(") + parts.join(QStringLiteral(", ")) + QLatin1Char(')'); \
    }                                                                                             \
    VerificationResult Decl##Table::validateIntegrity(const Companion& values, bool isInserting) const \
    {                                                                                             \
        return verifyColumns(info(), values.presentMask(), values.nullMask(), isInserting);       \
    }

// The column array is constexpr, so a contradictory declaration breaks the build and names the
// table. tableInfo() keeps its object in a local static, built at first use under the language's
// thread-safe rule, so it also works during the start-up of other static objects. fromJson() and
// mapRow() fill a Data first and make the Row only at the end, so an error never yields a
// half-filled row. toJsonText() keeps the declared column order, which QJsonObject does not, since
// it sorts its keys.
#define QV_DEFINE_ALL(Decl, accessor, sqlName, Row, flag, Companion, COLUMNS)                     \
    namespace {                                                                                   \
    constexpr ColumnInfo k##Decl##Columns[] = {COLUMNS(QV_COLUMN_INFO)};                          \
    static_assert(detail::columnsConsistent(k##Decl##Columns, int(std::size(k##Decl##Columns))), \
                  "inconsistent column declarations in table " sqlName);                         \
    }                                                                                             \
    const TableInfo& Row::tableInfo()                                                             \
    {                                                                                             \
        static const TableInfo info{sqlName, #Row, QV_COMPANION_NAME_##flag(Companion),           \
                                    k##Decl##Columns, int(std::size(k##Decl##Columns))};          \
        return info;                                                                              \
    }                                                                                             \
    bool Row::operator==(const Row& other) const { return true COLUMNS(QV_EQ); }                  \
    size_t Row::hashCode() const                                                                  \
    {                                                                                             \
        size_t h = 0;                                                                             \
        COLUMNS(QV_HASH)                                                                          \
        return h;                                                                                 \
    }                                                                                             \
    QString Row::toString() const                                                                 \
    {                                                                                             \
        QStringList parts;                                                                        \
        COLUMNS(QV_TO_STRING)                                                                     \
        return QStringLiteral(#Row "(") + parts.join(QStringLiteral(", ")) + QLatin1Char(')');    \
    }                                                                                             \
    QJsonObject Row::toJson() const                                                               \
    {                                                                                             \
        QJsonObject o;                                                                            \
        COLUMNS(QV_TO_JSON)                                                                       \
        return o;                                                                                 \
    }                                                                                             \
    QByteArray Row::toJsonText() const                                                            \
    {                                                                                             \
        QByteArray out = "{";                                                                     \
        COLUMNS(QV_TO_JSON_TEXT)                                                                  \
        out += '}';                                                                               \
        return out;                                                                               \
    }                                                                                             \
    Result<Row> Row::fromJson(const QJsonObject& json)                                            \
    {                                                                                             \
        Row::Data d;                                                                              \
        QString error;                                                                            \
        COLUMNS(QV_FROM_JSON)                                                                     \
        return Row(std::move(d));                                                                 \
    }                                                                                             \
    Result<Row> Decl##Table::mapRow(const QueryRow& row, const QString& prefix)                   \
    {                                                                                             \
        Row::Data d;                                                                              \
        QString error;                                                                            \
        COLUMNS(QV_READ)                                                                          \
        return Row(std::move(d));                                                                 \
    }                                                                                             \
    QV_DEFINE_COMPANION_##flag(Decl, Row, Companion, COLUMNS)

// Everything above takes effect here. Macros expand where they are used, so each one reached from
// QV_DEFINE_ALL must be defined before this line, in whatever order.
QV_TABLES(QV_DEFINE_ALL)

const QList<const TableInfo*>& allTableInfos()
{
#define QV_INFO_PTR(Decl, accessor, sqlName, Row, flag, Companion, COLUMNS) &Row::tableInfo(),
    // The pointers lead to local statics that live until the program ends, so they may be stored.
    // The order is that of QV_TABLES.
    static const QList<const TableInfo*> list = {QV_TABLES(QV_INFO_PTR)};
#undef QV_INFO_PTR
    return list;
}

// Exact, case-sensitive match on the SQL name; an unknown name gives nullptr, so callers must
// check the result.
const TableInfo* tableInfoByName(const QString& sqlName)
{
    for (const TableInfo* t : allTableInfos()) {
        if (sqlName == QLatin1String(t->sqlName))
            return t;
    }
    return nullptr;
}

// ---- GeneratedDatabase

struct GeneratedDatabase::Tables {
// One flag and one pointer per table. A std::once_flag can be neither copied nor moved, which is
// one reason to keep the struct behind a pointer.
#define QV_SLOT(Decl, accessor, sqlName, Row, flag, Companion, COLUMNS) \
    std::once_flag accessor##Once;                                      \
    std::unique_ptr<Decl##Table> accessor;
    QV_TABLES(QV_SLOT)
#undef QV_SLOT
};

GeneratedDatabase::GeneratedDatabase() : m_tables(std::make_unique<Tables>()) {}
// Defined here and not in the class, because destroying the unique_ptr needs the complete Tables
// type.
GeneratedDatabase::~GeneratedDatabase() = default;

// Builds each table object at its first use. call_once lets several threads ask at the same time:
// one constructs and the others wait; if construction throws, the flag stays unset and the next
// call tries again. The reference is valid as long as this database object lives.
#define QV_ACCESSOR_DEF(Decl, accessor, sqlName, Row, flag, Companion, COLUMNS)                         \
    const Decl##Table& GeneratedDatabase::accessor() const                                              \
    {                                                                                                   \
        std::call_once(m_tables->accessor##Once, [this] { m_tables->accessor = std::make_unique<Decl##Table>(); }); \
        return *m_tables->accessor;                                                                     \
    }
QV_TABLES(QV_ACCESSOR_DEF)
#undef QV_ACCESSOR_DEF

QList<const TableBase*> GeneratedDatabase::allTables() const
{
// Goes through the accessors, so asking for the whole list creates the tables not used so far. The
// objects stay owned by this database.
#define QV_TABLE_PTR(Decl, accessor, sqlName, Row, flag, Companion, COLUMNS) &accessor(),
    return {QV_TABLES(QV_TABLE_PTR)};
#undef QV_TABLE_PTR
}

} // namespace database
