#pragma once

#include <QList>
#include <QString>

#include <optional>

class AppLocalizations;
class User;
struct CartFees;

// A text of the cart panel, its dialogs and its payment section, in the language shown.
QString cartPanelText(const char* key);
QString cartPanelText(const AppLocalizations& l10n, const char* key);

// The charges of a fee map as the cart panel shows them, each only when above 0: PPN and PB1
// with their effective rate, the service fee. `name` is the row's object name.
struct CartChargeRow {
    QString name;
    QString label;
    double amount = 0;
};
QList<CartChargeRow> cartChargeRows(const CartFees& fees, const std::optional<User>& user);
