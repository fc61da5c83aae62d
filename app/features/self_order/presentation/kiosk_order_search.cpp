#include "features/self_order/presentation/kiosk_order_search.h"

#include <QDialog>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/widgets/dialogs.h"
#include "core/widgets/placeholder_screen.h"
#include "l10n/app_localizations.h"

namespace {

const L10nTable kioskSearchTexts({
    {"kiosk_search_title", "Kiosk Orders", "Pesanan Kiosk"},
    {"kiosk_search_close", "Close", "Tutup"},
});

QCoro::Task<std::optional<TransactionModel>> kioskPlaceholderSearch(QWidget* parent)
{
    const AppLocalizations& l10n = AppLocalizations::current();
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("kioskOrderSearchDialog"));
    dialog->setWindowTitle(l10n.text("kiosk_search_title"));
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(new PlaceholderScreen(l10n.text("kiosk_search_title"), dialog));
    auto* close = new QPushButton(l10n.text("kiosk_search_close"), dialog);
    layout->addWidget(close);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
    QCoro::Task<int> showing = showDialog(dialog);
    co_await std::move(showing);
    co_return std::nullopt;
}

} // namespace

const StateProvider<KioskOrderSearch> kioskOrderSearchProvider(QStringLiteral("kioskOrderSearchProvider"),
                                                               KioskOrderSearch(kioskPlaceholderSearch));
