/*
 * Puts the result of a print into words and offers the way to the printer settings.
 * printOutcomeSnackBar takes its text from printOutcomeText and, when the settings may help, adds
 * a button that calls openPrinterSettings. That function either pushes the settings page on the
 * navigator or opens it in a modal window of its own. The wording comes from the table at the top,
 * looked up by key through the localizations.
 */
#include "features/printer/presentation/print_outcome_notice.h"

#include <QDialog>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

#include "core/widgets/navigator.h"
#include "core/widgets/snack_bar.h"
#include "features/settings/presentation/printer_settings_screen.h"
#include "l10n/app_localizations.h"

namespace print_outcome_impl {

// Each row is key, English, Indonesian, the reverse of receipt_text::pick, which takes Indonesian
// first. "%1" has to stay in both languages of a row, since the reason is filled in there.
const L10nTable printOutcomeTexts({
    {"printOutcomePrinted", "Receipt printed", "Struk dicetak"},
    {"printOutcomeTicketPrinted", "Order ticket printed", "Tiket pesanan dicetak"},
    {"printOutcomeNotConfigured", "Printer not set up", "Printer belum diatur"},
    {"printOutcomeNotConnected", "Printer not connected", "Printer tidak terhubung"},
    {"printOutcomeFailed", "Printing failed: %1", "Gagal mencetak: %1"},
    {"printOutcomeRefused", "The printer did not take the receipt", "Printer tidak menerima struk"},
    {"printOutcomeCancelled", "Receipt not printed", "Struk tidak dicetak"},
    {"printOutcomeTicketCancelled", "Order placed; the ticket was not printed", "Pesanan dibuat; tiket tidak dicetak"},
    {"printOutcomeTicketNotPrinted", "Order placed, but the ticket was not printed: %1",
     "Pesanan dibuat, tetapi tiket tidak dicetak: %1"},
    {"printOutcomeOpenSettings", "Printer settings", "Pengaturan Printer"},
});

} // namespace print_outcome_impl

QString printOutcomeText(const PrintOutcome& outcome, const AppLocalizations& l10n, bool ticket)
{
    // Printed and cancelled have complete sentences and return at once; the other three share the
    // reason built below. There is no default case, so a compiler that warns about unhandled enum
    // values points here when a status is added.
    switch (outcome.status) {
    case PrintOutcome::Status::printed:
        return l10n(ticket ? "printOutcomeTicketPrinted" : "printOutcomePrinted");
    case PrintOutcome::Status::cancelled:
        return l10n(ticket ? "printOutcomeTicketCancelled" : "printOutcomeCancelled");
    case PrintOutcome::Status::notConfigured:
    case PrintOutcome::Status::notConnected:
    case PrintOutcome::Status::failed:
        break;
    }
    // A failure without an error text reads as a refusal, so that the message does not end in an
    // empty reason. With the error "timeout" a receipt gives "Printing failed: timeout", and a
    // ticket puts "Order placed, but the ticket was not printed: " in front of it.
    const QString reason = outcome.status == PrintOutcome::Status::notConfigured ? l10n("printOutcomeNotConfigured")
                           : outcome.status == PrintOutcome::Status::notConnected ? l10n("printOutcomeNotConnected")
                           : outcome.error.isEmpty() ? l10n("printOutcomeRefused")
                                                     : l10n("printOutcomeFailed").arg(outcome.error);
    // The kiosk's customer also learns that the order itself went through.
    return ticket ? l10n("printOutcomeTicketNotPrinted").arg(reason) : reason;
}

QString printerSettingsActionText(const AppLocalizations& l10n)
{
    return l10n("printOutcomeOpenSettings");
}

void openPrinterSettings(ProviderContainer& container, QWidget* from)
{
    QWidget* window = from ? from->window() : nullptr;
    // A widget inside a dialog skips the navigator. The own window below also serves when no
    // navigator is found.
    if (!qobject_cast<QDialog*>(window)) {
        if (Navigator* navigator = Navigator::of(from)) {
            navigator->push(new PrinterSettingsScreen(container));
            return;
        }
    }
    auto* dialog = new QDialog(window);
    dialog->setObjectName(QStringLiteral("printerSettingsWindow"));
    // open() returns at once, so the dialog has to outlive this function; it deletes itself on
    // closing and takes the screen, its child, along.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* screen = new PrinterSettingsScreen(container, dialog);
    dialog->setWindowTitle(screen->windowTitle());
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(screen);
    // Its notices ("saved") show inside it, not on the window behind.
    new ScaffoldMessenger(dialog);
    // As wide as its page asks (its type chips and Save in one row), within the screen: a fixed
    // size left them past the right edge of a 1280x720 till.
    int wanted = 560;
    if (auto* scroll = screen->findChild<QScrollArea*>(); scroll && scroll->widget())
        wanted = std::max(wanted, scroll->widget()->sizeHint().width() + scroll->verticalScrollBar()->sizeHint().width() + 8);
    // Stands in when no screen is known. Otherwise the room is the available area less 40 by 60
    // pixels: 1280x720 leaves 1240x660, and the wanted height of 720 is cut to 660.
    QSize room(1280, 720);
    if (QScreen* shown = (window ? window->screen() : dialog->screen()))
        room = shown->availableGeometry().size() - QSize(40, 60);
    dialog->resize(QSize(wanted, 720).boundedTo(room));
    dialog->setModal(true);
    dialog->open();
}

SnackBarOptions printOutcomeSnackBar(ProviderContainer& container, QWidget* from, const PrintOutcome& outcome, bool ticket)
{
    const AppLocalizations& l10n = AppLocalizations::current();
    SnackBarOptions options;
    options.text = printOutcomeText(outcome, l10n, ticket);
    // A cancelled print is the operator's own choice and therefore shows as information, not as an
    // error.
    options.kind = outcome.printed() ? SnackBarKind::Success
                   : outcome.status == PrintOutcome::Status::cancelled ? SnackBarKind::Info
                                                                       : SnackBarKind::Error;
    if (outcome.needsSettings()) {
        // Long enough to reach the button.
        options.durationMs = 8000;
        options.actionLabel = printerSettingsActionText(l10n);
        // The button may be pressed long after this function has returned. The container is held
        // by plain pointer and must outlive the bar; the widget may be gone by then, in which case
        // its QPointer is null and the press does nothing.
        ProviderContainer* owner = &container;
        QPointer<QWidget> origin(from);
        options.onAction = [owner, origin] {
            if (origin)
                openPrinterSettings(*owner, origin);
        };
    }
    return options;
}
