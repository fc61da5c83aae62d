/*
 * Prints receipts and kiosk tickets on the printer the stored settings name, and keeps the
 * connection to a thermal printer. A print reads the config and takes one of three routes: a PDF
 * to the system's print service, ESC/POS bytes over TCP, or ESC/POS bytes to the connected USB or
 * Bluetooth printer. The last route needs m_connected, which connectPrinter sets, and runs its
 * jobs one after another through m_lastThermalJob. The coroutines can outlive the service, so they
 * copy m_alive at the start and check it after a wait before they touch members again.
 */
#include "features/printer/services/receipt_printer_service.h"

#include <QApplication>
#include <QDebug>
#include <QImage>
#include <QPagedPaintDevice>
#include <QPointer>

#include <utility>

#include "core/platform/platform_providers.h"
#include "core/platform/preferences.h"
#include "core/services/network_image_cache.h"
#include "core/utils/clock.h"
#include "features/printer/data/esc_pos_builder.h"
#include "features/printer/data/escpos_documents.h"
#include "features/printer/data/print_waiter.h"
#include "features/printer/data/receipt_pdf.h"
#include "features/printer/data/thermal_printer_transport.h"

// The service gets no transport or sender here; it reads both from their providers on first use.
const Provider<std::shared_ptr<ReceiptPrinterService>> receiptPrinterProvider("receiptPrinterProvider", [](Ref& ref) {
    return std::make_shared<ReceiptPrinterService>(ref.container());
});

namespace receipt_service_impl {

void logLine(const QString& text)
{
    qDebug().noquote() << text;
}

PrinterKind kindForType(PrinterConnectionType type)
{
    // Anything but Bluetooth maps to USB, so callers must have dealt with the network, system and
    // none types first, as init does.
    return type == PrinterConnectionType::bluetooth ? PrinterKind::bluetoothLe : PrinterKind::usb;
}

// The outcome of a print the stored settings switch off; none when printing goes ahead.
std::optional<PrintOutcome> switchedOff(const std::optional<PrinterConfig>& config)
{
    // A missing config does not count as switched off: printing goes on, and a printer that is
    // connected without saved settings can still be used.
    if (!config || config->type() != PrinterConnectionType::none)
        return std::nullopt;
    logLine(QStringLiteral("Receipt printing is switched off"));
    return PrintOutcome::of(PrintOutcome::Status::notConfigured);
}

// Settles a thermal job's latch however the job ends (sent, failed, thrown or abandoned), so that
// the job waiting behind it goes ahead.
struct ThermalTurn {
    // Shared, because the next job holds on to the latch of this one while it waits, and this
    // job's frame may be gone before that one resumes.
    std::shared_ptr<PrintWaiter> latch = std::make_shared<PrintWaiter>();
    ~ThermalTurn() { latch->settle(); }
};

} // namespace receipt_service_impl

ReceiptPrinterService::ReceiptPrinterService(ProviderContainer& container, QObject* parent)
    : ReceiptPrinterService(container, nullptr, nullptr, parent)
{
}

// Takes a ready transport and sender. A null one is fetched from its provider when first needed.
ReceiptPrinterService::ReceiptPrinterService(ProviderContainer& container,
                                             std::shared_ptr<ThermalPrinterTransport> transport,
                                             std::shared_ptr<RawTcpSender> sender, QObject* parent)
    : QObject(parent), m_container(container), m_transport(std::move(transport)), m_sender(std::move(sender))
{
}

// Clears the flag that running coroutines hold a shared copy of. When they resume they read false
// and return without using members of the destroyed service.
ReceiptPrinterService::~ReceiptPrinterService()
{
    *m_alive = false;
}

ThermalPrinterTransport& ReceiptPrinterService::transport()
{
    // Made on first use, so that a till without thermal printers never touches USB or Bluetooth.
    if (!m_transport)
        m_transport = m_container.read(thermalPrinterTransportProvider);
    // Connects the signal once, for a transport handed in as well as for one just fetched. A
    // second connection would pass each printer list on twice.
    if (!m_forwarding) {
        m_forwarding = true;
        connect(m_transport.get(), &ThermalPrinterTransport::printersChanged, this,
                &ReceiptPrinterService::thermalPrintersChanged);
    }
    return *m_transport;
}

RawTcpSender& ReceiptPrinterService::sender()
{
    if (!m_sender)
        m_sender = m_container.read(rawTcpSenderProvider);
    return *m_sender;
}

// Gives the stored settings, or none when the key is missing, is not a text or cannot be decoded.
// Only a config that was read successfully is cached, so after a failure the next call looks at
// the preferences again.
QCoro::Task<std::optional<PrinterConfig>> ReceiptPrinterService::getConfig()
{
    // Copies: QCoro's return_value moves from an lvalue it is given, which would empty the cache.
    if (m_config) {
        std::optional<PrinterConfig> cached = m_config;
        co_return cached;
    }
    const auto prefs = m_container.read(preferencesProvider);
    const QString key = QString::fromLatin1(kPreferenceKey);
    if (!prefs->contains(key))
        co_return std::nullopt;
    const QVariant stored = prefs->value(key);
    if (stored.typeId() != QMetaType::QString) {
        receipt_service_impl::logLine(QStringLiteral("Error loading printer config: not a text"));
        co_return std::nullopt;
    }
    const Result<PrinterConfig> parsed = decodePrinterConfig(stored.toString());
    if (!parsed) {
        receipt_service_impl::logLine(QStringLiteral("Error loading printer config: ") + parsed.error());
        co_return std::nullopt;
    }
    m_config = *parsed;
    std::optional<PrinterConfig> read = m_config;
    co_return read;
}

// Caches and stores the config before connecting, so the settings are kept even when the network
// printer does not answer. The result of the connection is not passed on; connectPrinter logs a
// failure. For USB and Bluetooth no connection is made here, and m_connected stays as it is.
QCoro::Task<> ReceiptPrinterService::saveConfig(PrinterConfig config)
{
    m_config = config;
    m_container.read(preferencesProvider)->setValue(QString::fromLatin1(kPreferenceKey), encodePrinterConfig(config));
    if (config.type() == PrinterConnectionType::network && config.printerAddress()) {
        auto task = connectPrinter(PrinterEntry{config.printerAddress(), config.name(), PrinterKind::network, std::nullopt});
        co_await std::move(task);
    }
}

// Returns no value on success and the error text on failure, so a filled optional means that it
// went wrong.
QCoro::Task<std::optional<QString>> ReceiptPrinterService::connectPrinter(PrinterEntry entry)
{
    const std::shared_ptr<bool> alive = m_alive;
    transport();
    // A copy of the pointer keeps the transport alive during the wait, even if the service and its
    // own reference go away.
    auto keep = m_transport;
    auto task = keep->connectPrinter(entry);
    const VoidResult result = co_await std::move(task);
    // The service is gone: report the result, but leave m_connected alone.
    if (!*alive)
        co_return result ? std::nullopt : std::optional<QString>(result.error());
    if (result) {
        m_connected = entry;
        co_return std::nullopt;
    }
    // Every failure counts, whatever the platform's error says: the connected printer stays.
    receipt_service_impl::logLine(QStringLiteral("Error connecting to printer: ") + result.error());
    co_return result.error();
}

VoidResult ReceiptPrinterService::startScan(const QList<PrinterKind>& kinds)
{
    const VoidResult started = transport().startScan(kinds);
    if (!started)
        receipt_service_impl::logLine(QStringLiteral("Error starting scan: ") + started.error());
    return started;
}

void ReceiptPrinterService::stopScan()
{
    // Without a transport no scan can be running, and calling transport() here would create one
    // just to stop it.
    if (!m_transport)
        return;
    const VoidResult stopped = m_transport->stopScan();
    if (!stopped)
        receipt_service_impl::logLine(QStringLiteral("Error stopping scan: ") + stopped.error());
}

QList<PrinterEntry> ReceiptPrinterService::getSystemPrinters()
{
    QList<PrinterEntry> entries;
    // The name doubles as the address, because printPdf finds the chosen printer by comparing the
    // address with the installed names. PrinterKind has no value for system printers, so they are
    // listed as usb.
    for (const QString& name : m_container.read(documentPrintServiceProvider)->printerNames())
        entries.append(PrinterEntry{name, name, PrinterKind::usb, std::nullopt});
    return entries;
}

// Restores the connection to the stored printer. A network printer is connected directly by its
// address. A USB or Bluetooth printer has to be discovered first, so a scan runs until an entry
// with the stored address turns up or the attempts are used up. System printing and settings
// without an address need no connection.
QCoro::Task<> ReceiptPrinterService::init()
{
    const std::shared_ptr<bool> alive = m_alive;
    auto configTask = getConfig();
    const std::optional<PrinterConfig> config = co_await std::move(configTask);
    if (!*alive || !config || config->type() == PrinterConnectionType::none)
        co_return;
    if (config->type() == PrinterConnectionType::network && config->printerAddress()) {
        auto task = connectPrinter(PrinterEntry{config->printerAddress(), config->name(), PrinterKind::network, std::nullopt});
        co_await std::move(task);
        co_return;
    }
    if (config->type() == PrinterConnectionType::system || !config->printerAddress())
        co_return;

    const PrinterKind kind = receipt_service_impl::kindForType(config->type());
    transport();
    std::shared_ptr<ThermalPrinterTransport> link = m_transport;
    // Lists reported between two looks are kept, so that none is missed while waiting.
    auto latest = std::make_shared<std::optional<QList<PrinterEntry>>>();
    // Points to the waiter of the attempt that is currently waiting, and is null otherwise. The
    // lambda below wakes that waiter when a list arrives.
    PrintWaiter* listWaiter = nullptr;
    const QMetaObject::Connection listening =
        connect(link.get(), &ThermalPrinterTransport::printersChanged, this, [latest, &listWaiter](const QList<PrinterEntry>& list) {
            *latest = list;
            if (listWaiter)
                listWaiter->settle();
        });
    // Listening starts before the scan, so that a list reported while the scan is starting is not
    // lost.
    if (const VoidResult started = startScan({kind}); !started) {
        disconnect(listening);
        co_return;
    }
    // An attempt pauses, then takes the list kept in the meantime or waits a limited time for a
    // new one. If none comes, the list stays empty and the attempt finds nothing. A newer list
    // replaces an older one that was not looked at yet.
    for (int attempt = 0; attempt < kReconnectAttempts; ++attempt) {
        {
            auto pause = clockDelay(kReconnectWaitMs);
            co_await std::move(pause);
        }
        if (!*alive)
            co_return;
        QList<PrinterEntry> list;
        if (latest->has_value()) {
            list = **latest;
            latest->reset();
        } else {
            PrintWaiter waiter;
            listWaiter = &waiter;
            // Ends the wait when no list arrives, so that a silent transport cannot hold up the
            // loop.
            auto timer = appClock().singleShot(kDiscoveryListWaitMs, &waiter, [&waiter] { waiter.settle(); });
            co_await qCoro(&waiter, &PrintWaiter::settled);
            if (!*alive)
                co_return;
            // Must be cleared before the waiter goes out of scope, or the next list would settle a
            // destroyed object.
            listWaiter = nullptr;
            timer->cancel();
            if (latest->has_value()) {
                list = **latest;
                latest->reset();
            }
        }
        // The stored address is known to be present here, so an entry without an address cannot
        // match.
        const auto match = std::find_if(list.cbegin(), list.cend(),
                                        [&](const PrinterEntry& e) { return e.address == config->printerAddress(); });
        if (match != list.cend()) {
            auto task = connectPrinter(*match);
            co_await std::move(task);
            if (!*alive)
                co_return;
            // Ends the search whether or not the connection succeeded: the printer was found, and
            // connectPrinter has logged any error.
            break;
        }
    }
    // The lambda refers to listWaiter in this coroutine's frame, so the connection has to go
    // before the frame does. On the early returns for a destroyed service Qt has already dropped
    // it along with the receiver.
    disconnect(listening);
    stopScan();
}

int ReceiptPrinterService::drawerPinOf(const std::optional<PrinterConfig>& config) const
{
    // The decoder accepts any whole number as pin, so the choice is narrowed here: 5 stays 5,
    // while 0, 7 or no config give 2.
    return config && config->drawerPin() == 5 ? 5 : 2;
}

// Returns the image or throws; the callers catch the exception, log it and print without a logo.
// After the wait it uses just the local cache pointer, so it needs no look at m_alive.
QCoro::Task<QImage> ReceiptPrinterService::loadLogo(QString url)
{
    auto cache = m_container.read(networkImageCacheProvider);
    NetworkImageCache::State state = cache->state(url);
    if (state == NetworkImageCache::State::Loading) {
        PrintWaiter waiter;
        // The signal is raised for other images too, so the address is compared before the wait
        // ends. The waiter is the receiver, which removes the connection when it goes out of
        // scope.
        QObject::connect(cache.get(), &NetworkImageCache::finished, &waiter, [&waiter, url](const QString& done) {
            if (done == url)
                waiter.settle();
        });
        auto timer = appClock().singleShot(kLogoWaitMs, &waiter, [&waiter] { waiter.settle(); });
        co_await qCoro(&waiter, &PrintWaiter::settled);
        timer->cancel();
        // The wait ends on the finished signal or on the timer, so the state is read anew. After a
        // timeout it can still be Loading, which counts as not fetched.
        state = cache->state(url);
    }
    if (state != NetworkImageCache::State::Ready)
        throw std::runtime_error(state == NetworkImageCache::State::None ? "logo address refused"
                                                                         : "logo could not be fetched or decoded");
    co_return cache->image(url);
}

// Builds the receipt's bytes, with the logo when it can be loaded. When the service was destroyed
// meanwhile the result is empty, so callers check their own copy of m_alive before sending it.
QCoro::Task<QByteArray> ReceiptPrinterService::_generateEscPosReceipt(ReceiptPrintRequest request, ReceiptPaperSize paper,
                                                                      PrinterConnectionType connectionType,
                                                                      bool withDrawerPulse)
{
    const std::shared_ptr<bool> alive = m_alive;
    QImage logo;
    if (request.logoUrl && !request.logoUrl->isEmpty()) {
        try {
            auto task = loadLogo(*request.logoUrl);
            logo = co_await std::move(task);
        } catch (const std::exception& e) {
            receipt_service_impl::logLine(QStringLiteral("Failed to print logo: ") + QString::fromUtf8(e.what()));
        }
        if (!*alive)
            co_return QByteArray();
    }
    auto configTask = getConfig();
    const std::optional<PrinterConfig> config = co_await std::move(configTask);
    // No pin means no drawer pulse in the receipt.
    const std::optional<int> pin = withDrawerPulse ? std::optional<int>(drawerPinOf(config)) : std::nullopt;
    co_return buildEscPosReceipt(request, paper, logo, connectionType, pin);
}

// Sends one copy in slices with a pause after each. False means that no printer is connected or
// the service is gone; a refused write throws, and sendCopies turns that into an outcome with the
// error text.
QCoro::Task<bool> ReceiptPrinterService::_printChunkedBluetooth(QByteArray bytes)
{
    const std::shared_ptr<bool> alive = m_alive;
    if (!m_connected)
        co_return false;
    transport();
    auto link = m_transport;
    // A copy, so that the slices of this receipt go to one printer even if m_connected changes
    // during a pause.
    const PrinterEntry printer = *m_connected;
    for (qsizetype offset = 0; offset < bytes.size(); offset += kBluetoothSliceBytes) {
        // mid() shortens the last slice to what is left.
        auto task = link->write(printer, bytes.mid(offset, kBluetoothSliceBytes), false);
        const VoidResult sent = co_await std::move(task);
        if (!sent)
            throw std::runtime_error(sent.error().toStdString());
        {
            auto pause = clockDelay(kBluetoothSlicePauseMs);
            co_await std::move(pause);
        }
        if (!*alive)
            co_return false;
    }
    co_return true;
}

// Sends the given copies in order to the connected USB or Bluetooth printer, after any thermal job
// that was started earlier. Whichever way it returns, the turn is released by the destructor of
// ThermalTurn.
QCoro::Task<PrintOutcome> ReceiptPrinterService::sendCopies(QList<QByteArray> copies)
{
    const std::shared_ptr<bool> alive = m_alive;
    if (!m_connected)
        co_return PrintOutcome::of(PrintOutcome::Status::notConnected);
    // A job still going out to the printer finishes first: Bluetooth slices and copies of two
    // jobs would otherwise mix on the paper.
    const receipt_service_impl::ThermalTurn turn;
    // Taking the previous latch and leaving the own one happen in one step, with no wait between,
    // so two jobs cannot queue behind the same one. With jobs A, B and C, B waits for A's latch
    // and C for B's.
    const std::shared_ptr<PrintWaiter> previous = std::exchange(m_lastThermalJob, turn.latch);
    // A latch that is already settled is skipped, since its signal has passed and waiting for it
    // would not end.
    if (previous && !previous->isDone())
        co_await qCoro(previous.get(), &PrintWaiter::settled);
    // An empty error text stands for an unknown reason; printOutcomeText words it as a refusal.
    if (!*alive)
        co_return PrintOutcome::failure(QString());
    // The printer may have been disconnected while this job waited.
    if (!m_connected)
        co_return PrintOutcome::of(PrintOutcome::Status::notConnected);
    transport();
    auto link = m_transport;
    const PrinterEntry printer = *m_connected;
    try {
        for (qsizetype i = 0; i < copies.size(); ++i) {
            if (printer.kind == PrinterKind::bluetoothLe) {
                auto task = _printChunkedBluetooth(copies[i]);
                if (!co_await std::move(task))
                    co_return PrintOutcome::failure(QString());
            } else {
                auto task = link->write(printer, copies[i], true);
                const VoidResult sent = co_await std::move(task);
                // Thrown so that USB failures end in the same catch block as those from the
                // Bluetooth slices.
                if (!sent)
                    throw std::runtime_error(sent.error().toStdString());
            }
            if (!*alive)
                co_return PrintOutcome::failure(QString());
            // Pauses between copies but not after the last: three copies have two pauses.
            if (i + 1 < copies.size()) {
                auto pause = clockDelay(kCopyPauseMs);
                co_await std::move(pause);
                if (!*alive)
                    co_return PrintOutcome::failure(QString());
            }
        }
    } catch (const std::exception& e) {
        const QString error = QString::fromUtf8(e.what());
        receipt_service_impl::logLine(QStringLiteral("Thermal print error: ") + error);
        co_return PrintOutcome::failure(error);
    }
    co_return PrintOutcome::done();
}

// Sends over TCP straight to the stored address, so it needs neither m_connected nor a turn in the
// thermal queue. A blank address counts as not configured. No member is used after the wait.
QCoro::Task<PrintOutcome> ReceiptPrinterService::sendNetwork(QString address, QByteArray bytes)
{
    if (address.trimmed().isEmpty())
        co_return PrintOutcome::of(PrintOutcome::Status::notConfigured);
    const NetworkPrinterAddress target = NetworkPrinterAddress::parse(address);
    auto task = sender().send(target.host, target.port, bytes);
    const VoidResult sent = co_await std::move(task);
    if (!sent) {
        receipt_service_impl::logLine(QStringLiteral("Network Print Error: ") + sent.error());
        co_return PrintOutcome::failure(sent.error());
    }
    co_return PrintOutcome::done();
}

// Prints on the named printer when it is installed and otherwise leaves the name empty, which
// brings up the print dialog. The layout function goes along with the finished PDF so that the
// service can also paint the pages on a device itself.
QCoro::Task<PrintOutcome> ReceiptPrinterService::printPdf(QString jobName, std::optional<QString> printerAddress,
                                                          QByteArray pdf, DocumentLayout layout)
{
    auto service = m_container.read(documentPrintServiceProvider);
    QString printer;
    // A printer that is no longer installed, or none chosen: the operator picks one.
    if (printerAddress && !printerAddress->isEmpty() && service->printerNames().contains(*printerAddress))
        printer = *printerAddress;
    auto task = service->printPdf(QApplication::activeWindow(), printer, jobName, pdf, layout);
    const bool sent = co_await std::move(task);
    if (sent)
        co_return PrintOutcome::done();
    // Without a named printer the dialog was shown: false is the operator's cancel.
    co_return printer.isEmpty() ? PrintOutcome::of(PrintOutcome::Status::cancelled) : PrintOutcome::failure(QString());
}

// Makes the PDF without printing it. A logo that fails to load is logged and left out. The title
// carries the first 8 characters of the transaction id: "a1b2c3d4e5" gives "Receipt_a1b2c3d4".
QCoro::Task<QByteArray> ReceiptPrinterService::_generateReceiptPdf(ReceiptPrintRequest request, ReceiptPaperSize paper)
{
    QImage logo;
    if (request.logoUrl && !request.logoUrl->isEmpty()) {
        try {
            auto task = loadLogo(*request.logoUrl);
            logo = co_await std::move(task);
        } catch (const std::exception& e) {
            receipt_service_impl::logLine(QStringLiteral("Error loading resources for PDF: ") + QString::fromUtf8(e.what()));
        }
    }
    co_return receiptPdf(request, paper, logo, QStringLiteral("Receipt_") + request.order.transactionId().left(8));
}

// The short id is in upper case, like the number kioskNumber gives: "a1b2c3d4e5" gives
// "Order_A1B2C3D4".
QByteArray ReceiptPrinterService::_generateKioskTicketPdf(const KioskTicketRequest& request, ReceiptPaperSize paper)
{
    return kioskTicketPdf(request, paper, QStringLiteral("Order_") + request.transactionId.left(8).toUpper());
}

// Chooses the route by the stored type and reports the result as an outcome. The request is taken
// by value because the caller may be gone before printing ends, but its localizations stay a plain
// pointer, so that object has to outlive the job.
QCoro::Task<PrintOutcome> ReceiptPrinterService::printReceipt(ReceiptPrintRequest request)
{
    const std::shared_ptr<bool> alive = m_alive;
    auto configTask = getConfig();
    const std::optional<PrinterConfig> config = co_await std::move(configTask);
    if (!*alive)
        co_return PrintOutcome::failure(QString());
    // Comes first, so that no logo is loaded and nothing is built when printing is switched off.
    if (const std::optional<PrintOutcome> off = receipt_service_impl::switchedOff(config))
        co_return *off;
    const ReceiptPaperSize paper = config ? config->paperSize() : ReceiptPaperSize::mm80;

    if (config && config->type() == PrinterConnectionType::system) {
        QImage logo;
        if (request.logoUrl && !request.logoUrl->isEmpty()) {
            try {
                auto task = loadLogo(*request.logoUrl);
                logo = co_await std::move(task);
            } catch (const std::exception& e) {
                receipt_service_impl::logLine(QStringLiteral("Error loading resources for PDF: ") + QString::fromUtf8(e.what()));
            }
            if (!*alive)
                co_return PrintOutcome::failure(QString());
        }
        const QString jobName = QStringLiteral("Receipt_") + request.order.transactionId().left(8);
        const QByteArray pdf = receiptPdf(request, paper, logo, jobName);
        // Captures request, paper and logo by value, so the painting does not depend on this
        // frame.
        auto task = printPdf(jobName, config->printerAddress(), pdf, [request, paper, logo](QPagedPaintDevice& device) {
            return paintReceiptPdf(device, request, paper, logo);
        });
        const PrintOutcome outcome = co_await std::move(task);
        co_return outcome;
    }

    if (config && config->type() == PrinterConnectionType::network) {
        // Checked before building, which may have to wait for the logo; sendNetwork makes the same
        // check for its own callers.
        if (!config->printerAddress() || config->printerAddress()->trimmed().isEmpty())
            co_return PrintOutcome::of(PrintOutcome::Status::notConfigured);
        auto build = _generateEscPosReceipt(request, paper, PrinterConnectionType::none, request.openCashDrawer);
        const QByteArray bytes = co_await std::move(build);
        if (!*alive)
            co_return PrintOutcome::failure(QString());
        auto task = sendNetwork(*config->printerAddress(), bytes);
        const PrintOutcome outcome = co_await std::move(task);
        co_return outcome;
    }

    // USB, Bluetooth, or nothing configured yet.
    const PrinterConnectionType type = config ? config->type() : PrinterConnectionType::bluetooth;
    auto build = _generateEscPosReceipt(request, paper, type, request.openCashDrawer);
    const QByteArray first = co_await std::move(build);
    if (!*alive)
        co_return PrintOutcome::failure(QString());
    // Looked up after the build, since the connection may change while the logo loads. A till with
    // settings is told that the printer is not connected, one without that it is not set up.
    if (!m_connected)
        co_return PrintOutcome::of(config ? PrintOutcome::Status::notConnected : PrintOutcome::Status::notConfigured);
    // Stored counts below 1, such as 0 or -3, still print one receipt.
    const int copies = qMax(1, config ? config->copies() : 1);
    QList<QByteArray> all{first};
    if (copies > 1) {
        // Later copies leave the drawer shut: only the sale itself opens it.
        QByteArray plain = first;
        if (request.openCashDrawer) {
            // The pulse is cut out by searching for its bytes, so it must be made for the same pin
            // as in _generateEscPosReceipt; both take it from drawerPinOf. If it is not found the
            // copy stays unchanged. Three copies give the list first, plain, plain.
            const QByteArray pulse = EscPosBuilder::drawerPulseBytes(drawerPinOf(config));
            const qsizetype at = plain.lastIndexOf(pulse);
            if (at >= 0)
                plain.remove(at, pulse.size());
        }
        for (int i = 1; i < copies; ++i)
            all.append(plain);
    }
    auto task = sendCopies(all);
    const PrintOutcome outcome = co_await std::move(task);
    co_return outcome;
}

// Opens the drawer without a receipt, through the connected printer. It works without stored
// settings too, then on pin 2, but not when printing is switched off. Returns true once the
// transport has accepted the pulse.
QCoro::Task<bool> ReceiptPrinterService::openDrawer()
{
    const std::shared_ptr<bool> alive = m_alive;
    auto configTask = getConfig();
    const std::optional<PrinterConfig> config = co_await std::move(configTask);
    if (!*alive)
        co_return false;
    if (!m_connected || (config && config->type() == PrinterConnectionType::none)) {
        receipt_service_impl::logLine(QStringLiteral("No printer connected for drawer opening"));
        co_return false;
    }
    // Queues like a print job, so that the pulse does not land between the slices or copies of a
    // receipt.
    const receipt_service_impl::ThermalTurn turn;
    const std::shared_ptr<PrintWaiter> previous = std::exchange(m_lastThermalJob, turn.latch);
    if (previous && !previous->isDone())
        co_await qCoro(previous.get(), &PrintWaiter::settled);
    // Both are checked again, because the wait for the earlier job may have outlasted the service
    // or the connection.
    if (!*alive || !m_connected)
        co_return false;
    transport();
    auto link = m_transport;
    auto task = link->write(*m_connected, EscPosBuilder::drawerPulseBytes(drawerPinOf(config)), true);
    const VoidResult sent = co_await std::move(task);
    if (!sent) {
        receipt_service_impl::logLine(QStringLiteral("Error opening drawer: ") + sent.error());
        co_return false;
    }
    co_return true;
}

// Takes the same routes as printReceipt, but a ticket has no logo to wait for and asks for no
// drawer pulse, so its thermal copies are all identical.
QCoro::Task<PrintOutcome> ReceiptPrinterService::printKioskTicket(KioskTicketRequest request)
{
    const std::shared_ptr<bool> alive = m_alive;
    auto configTask = getConfig();
    const std::optional<PrinterConfig> config = co_await std::move(configTask);
    if (!*alive)
        co_return PrintOutcome::failure(QString());
    if (const std::optional<PrintOutcome> off = receipt_service_impl::switchedOff(config))
        co_return *off;
    const ReceiptPaperSize paper = config ? config->paperSize() : ReceiptPaperSize::mm80;
    if (config && config->type() == PrinterConnectionType::system) {
        const QString jobName = QStringLiteral("Order_") + request.transactionId.left(8).toUpper();
        const QByteArray pdf = kioskTicketPdf(request, paper, jobName);
        auto task = printPdf(jobName, config->printerAddress(), pdf,
                             [request, paper](QPagedPaintDevice& device) { return paintKioskTicketPdf(device, request, paper); });
        const PrintOutcome outcome = co_await std::move(task);
        co_return outcome;
    }
    // The network and the thermal route send the same bytes, so they are built once for both.
    const QByteArray bytes = buildEscPosKioskTicket(request, paper);
    if (config && config->type() == PrinterConnectionType::network) {
        if (!config->printerAddress() || config->printerAddress()->trimmed().isEmpty())
            co_return PrintOutcome::of(PrintOutcome::Status::notConfigured);
        auto task = sendNetwork(*config->printerAddress(), bytes);
        const PrintOutcome outcome = co_await std::move(task);
        co_return outcome;
    }
    if (!m_connected)
        co_return PrintOutcome::of(config ? PrintOutcome::Status::notConnected : PrintOutcome::Status::notConfigured);
    // At least one ticket, whatever count is stored; sendCopies spaces the copies and waits for
    // earlier jobs.
    QList<QByteArray> all;
    for (int i = 0, n = qMax(1, config ? config->copies() : 1); i < n; ++i)
        all.append(bytes);
    auto task = sendCopies(all);
    const PrintOutcome outcome = co_await std::move(task);
    co_return outcome;
}
