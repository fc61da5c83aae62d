/*
 * Builds the shared pieces of catalogue dialogs and pages from plain Qt widgets. A dialog is put
 * together in order: beginCatalogueDialog installs the column, the caller adds its fields to it,
 * and addCatalogueDialogButtons closes it with the button row. Nothing is kept between calls, so
 * the caller holds the returned pointers. The panel and the two page views come without a parent
 * and belong to the caller until they are placed in another widget.
 */
#include "features/product/presentation/widgets/catalogue_form.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/theme/app_theme.h"
#include "core/widgets/form_field.h"
#include "features/product/presentation/catalogue_texts.h"

QVBoxLayout* beginCatalogueDialog(QDialog* dialog, const char* objectName, const QString& title)
{
    dialog->setObjectName(QLatin1String(objectName));
    dialog->setWindowTitle(title);
    dialog->setFixedWidth(440);
    // Passing the dialog installs the column as its layout, so the dialog must not have a layout
    // yet.
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(20, 16, 20, 16);
    auto* heading = new QLabel(title, dialog);
    QFont f = heading->font();
    f.setPixelSize(18);
    f.setBold(true);
    heading->setFont(f);
    column->addWidget(heading);
    return column;
}

QPushButton* addCatalogueDialogButtons(QDialog* dialog, QVBoxLayout* column, const QString& confirmText,
                                       const char* confirmObjectName)
{
    auto* row = new QHBoxLayout();
    // The stretch takes the spare width and pushes both buttons to the right edge.
    row->addStretch(1);
    auto* cancel = new QPushButton(catText("catCancel"), dialog);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    AppTheme::markTextButton(cancel);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    auto* confirm = new QPushButton(confirmText, dialog);
    confirm->setObjectName(QLatin1String(confirmObjectName));
    // Enter in the dialog clicks this button; what confirming does is up to the slot the caller
    // connects.
    confirm->setDefault(true);
    row->addWidget(cancel);
    row->addWidget(confirm);
    column->addLayout(row);
    return confirm;
}

FormField* catalogueField(const QString& label, const char* objectName, const QString& placeholder, QWidget* parent)
{
    auto* field = new FormField(label, parent);
    field->setObjectName(QLatin1String(objectName));
    field->setPlaceholder(placeholder);
    return field;
}

QWidget* catalogueFieldsPanel(QVBoxLayout*& column)
{
    auto* w = new QWidget();
    // The layout belongs to the new panel, so the caller's pointer is good only while the panel
    // lives.
    column = new QVBoxLayout(w);
    column->setContentsMargins(0, 0, 0, 0);
    return w;
}

QWidget* catalogueLoadingView()
{
    auto* loading = new QWidget();
    loading->setObjectName(QStringLiteral("loadingView"));
    auto* lc = new QVBoxLayout(loading);
    auto* spinner = new QProgressBar(loading);
    // A minimum and maximum of 0 make QProgressBar show its busy animation instead of a
    // percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedWidth(160);
    spinner->setAccessibleName(catText("catLoading"));
    lc->addStretch();
    lc->addWidget(spinner, 0, Qt::AlignCenter);
    lc->addStretch();
    return loading;
}

QLabel* catalogueErrorView()
{
    auto* label = new QLabel();
    label->setObjectName(QStringLiteral("errorView"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}
