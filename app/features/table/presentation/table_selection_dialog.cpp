#include "features/table/presentation/table_selection_dialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/widgets/dialogs.h"
#include "core/widgets/placeholder_screen.h"

QCoro::Task<std::optional<TableModel>> TableSelectionDialog::show(ProviderContainer&, QWidget* parent, qint64)
{
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("TableSelectionDialog"));
    dialog->setWindowTitle(QStringLiteral("Pilih Meja"));
    dialog->setMinimumSize(360, 240);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(new PlaceholderScreen(QStringLiteral("Pilih Meja"), dialog));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    auto task = showDialog(dialog);
    co_await std::move(task);
    co_return std::nullopt;
}
