#pragma once

#include <QString>

class FormField;
class QDialog;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

// Building blocks the catalogue screens and their small forms share.

// A catalogue form dialog's frame: fixed width, margins and the bold title line. Returns the
// column the caller adds its fields to.
QVBoxLayout* beginCatalogueDialog(QDialog* dialog, const char* objectName, const QString& title);
// The dialog's closing row: "Cancel" (rejects) and the default confirm button, which is returned
// unconnected. Call after the fields so the tab order runs fields first.
QPushButton* addCatalogueDialogButtons(QDialog* dialog, QVBoxLayout* column, const QString& confirmText,
                                       const char* confirmObjectName);

// A labelled text field with its object name and placeholder.
FormField* catalogueField(const QString& label, const char* objectName, const QString& placeholder, QWidget* parent);
// An unparented widget with a margin-less column, for a form section's fields.
QWidget* catalogueFieldsPanel(QVBoxLayout*& column);

// The screens' full-page busy view (a centred endless bar) and error line.
QWidget* catalogueLoadingView();
QLabel* catalogueErrorView();
