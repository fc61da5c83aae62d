#pragma once

#include <QString>

#include <functional>

class FormField;
class QComboBox;
class QLabel;
class QLineEdit;
class QWidget;

// Small pieces the promotion editor and its rule dialog share.

// Puts a prefix ("Rp ") and a suffix ("%") beside a form field's line edit (hidden until given
// a text with promoSetAffix) and an optional help line under it.
void promoDecorate(FormField* field, QLabel** prefix, QLabel** suffix, const QString& help = {});
void promoSetAffix(QLabel* label, const QString& text);
// Rupiah entry on a field whose kind can change: the app's amount field (read and refused as
// every amount is, the "Rp " shown beside it) while `active` says so.
void promoRupiahEntry(FormField* field, std::function<bool()> active);
// A choice list that the mouse wheel changes only while it has the focus: scrolling the form
// over it moves the form, not the choice.
QComboBox* promoChoiceBox(QWidget* parent);
// A whole number as typed; `fallback` when empty or not a whole number ("-5" is -5).
qint64 promoWholeNumber(const QString& text, qint64 fallback = 0);
