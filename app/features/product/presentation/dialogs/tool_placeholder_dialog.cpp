/*
 * Builds the whole dialog once, in the constructor: the caller's title serves as window title,
 * accessible name and bold heading, above a fixed note and a close button.
 */
#include "features/product/presentation/dialogs/tool_placeholder_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "features/product/presentation/catalogue_texts.h"

ToolPlaceholderDialog::ToolPlaceholderDialog(const QString& title, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(title);
    setAccessibleName(title);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    auto* heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("placeholderTitle"));
    QFont f = heading->font();
    f.setPixelSize(18);
    f.setBold(true);
    heading->setFont(f);
    column->addWidget(heading);
    auto* note = new QLabel(catText("catNotAvailableYet"), this);
    note->setMinimumWidth(320);
    column->addWidget(note);
    // Created without a parent because addLayout below hands it to the column, which then owns it.
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    auto* close = new QPushButton(catText("catClose"), this);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setDefault(true);
    // Ends with Rejected, as Escape does, so a caller checking for Accepted does not take the
    // closed notice for a completed action.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(close);
    column->addLayout(row);
}
