/*
 * Models an account and its employment data as two value types. Each pairs an open struct of
 * fields with a class that takes the struct over and then hands out const access only. A caller
 * fills the struct, moves it into the class and reads through the getters, so a change means
 * building a new object, as copyWith does. Equality runs member by member down through the nested
 * values.
 */
#pragma once

#include "core/utils/result.h"
#include "features/auth/models/store.h"
#include "features/branch/data/branch.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

// An optional tells "not given" apart from an empty text. The id and the salary have no such state
// and start at 0.
struct EmployeeDetailFields {
    qint64 id = 0;
    std::optional<QString> position{};
    double baseSalary = 0;
    std::optional<QDateTime> joinDate{};
    std::optional<QString> bankName{};
    std::optional<QString> bankAccountNo{};
    std::optional<QString> bankHolder{};
    std::optional<QString> identityNo{};

    // An unset optional and one holding an empty string compare as different. The salary is
    // compared exactly, without a tolerance.
    bool operator==(const EmployeeDetailFields&) const = default;
};

// The employment data of an account. Immutable.
class EmployeeDetail {
public:
    EmployeeDetail() = default;
    explicit EmployeeDetail(EmployeeDetailFields fields) : f_(std::move(fields)) {}

    static Result<EmployeeDetail> fromJson(const QJsonObject& json);
    QJsonObject toJson() const;

    // The reference lives only as long as this object. To change one value, copy the struct, edit
    // the copy and construct a new EmployeeDetail from it.
    const EmployeeDetailFields& fields() const { return f_; }

    qint64 id() const { return f_.id; }
    const std::optional<QString>& position() const { return f_.position; }
    double baseSalary() const { return f_.baseSalary; }
    const std::optional<QDateTime>& joinDate() const { return f_.joinDate; }
    const std::optional<QString>& bankName() const { return f_.bankName; }
    const std::optional<QString>& bankAccountNo() const { return f_.bankAccountNo; }
    const std::optional<QString>& bankHolder() const { return f_.bankHolder; }
    const std::optional<QString>& identityNo() const { return f_.identityNo; }

    bool operator==(const EmployeeDetail&) const = default;

private:
    EmployeeDetailFields f_;
};

// The ids and the nested objects are separate optionals, and nothing here keeps them in step:
// storeId can be set while store is empty, so test the one that is read.
struct UserFields {
    qint64 id = 0;
    QString username{};
    std::optional<QString> fullName{};
    std::optional<QString> email{};
    std::optional<QString> avatarUrl{};
    QString role{};
    std::optional<qint64> storeId{};
    std::optional<qint64> branchId{};
    std::optional<Branch> branch{};
    std::optional<auth::Store> store{};
    std::optional<QDateTime> acceptedTermsAt{};
    std::optional<EmployeeDetail> employeeDetail{};

    bool operator==(const UserFields&) const = default;
};

// The signed-in account. Immutable; toJson is also the cached-profile format.
class User {
public:
    // Gives id 0 and an empty role, for which every role test below is false.
    User() = default;
    explicit User(UserFields fields) : f_(std::move(fields)) {}

    // Strict: a missing required key or a value of the wrong kind (also inside the nested
    // store or employee detail) fails with the key's name.
    static Result<User> fromJson(const QJsonObject& json);
    QJsonObject toJson() const;

    // Every field kept, the terms acceptance time replaced by the one given.
    User copyWith(std::optional<QDateTime> acceptedTermsAt) const;

    const UserFields& fields() const { return f_; }

    qint64 id() const { return f_.id; }
    const QString& username() const { return f_.username; }
    const std::optional<QString>& fullName() const { return f_.fullName; }
    const std::optional<QString>& email() const { return f_.email; }
    const std::optional<QString>& avatarUrl() const { return f_.avatarUrl; }
    const QString& role() const { return f_.role; }
    const std::optional<qint64>& storeId() const { return f_.storeId; }
    const std::optional<qint64>& branchId() const { return f_.branchId; }
    const std::optional<Branch>& branch() const { return f_.branch; }
    const std::optional<auth::Store>& store() const { return f_.store; }
    const std::optional<QDateTime>& acceptedTermsAt() const { return f_.acceptedTermsAt; }
    const std::optional<EmployeeDetail>& employeeDetail() const { return f_.employeeDetail; }

    // Exact, case-sensitive comparisons of the role word.
    bool isSuperAdmin() const { return f_.role == QLatin1String("super_admin"); }
    // The role tests compare one word with different literals, so at most one of them is true. An
    // unknown or empty word, or "Owner" with a capital, matches none.
    bool isOwner() const { return f_.role == QLatin1String("owner"); }
    bool isManager() const { return f_.role == QLatin1String("manager"); }
    bool isCashier() const { return f_.role == QLatin1String("cashier"); }
    bool isKitchen() const { return f_.role == QLatin1String("kitchen"); }
    bool isAccounting() const { return f_.role == QLatin1String("accounting"); }
    bool isFinance() const { return f_.role == QLatin1String("finance"); }
    bool isHr() const { return f_.role == QLatin1String("hr"); }

    bool operator==(const User&) const = default;

private:
    UserFields f_;
};
