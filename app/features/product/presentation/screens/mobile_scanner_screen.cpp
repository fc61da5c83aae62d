/*
 * Runs a full-screen camera scan and hands back one code, or nothing when the user closes it.
 * scanCodeWithCamera pushes the screen on the navigator and waits; the first show event starts the
 * scanner, and a detection or a close goes through leaveWith, which stops the camera and pops the
 * result. The square from scanWindow is shared by the scanner, the overlay and the error text, so
 * these must follow each resize together. Painting goes from black to camera frame to dimmed
 * overlay.
 */
#include "features/product/presentation/screens/mobile_scanner_screen.h"

#include <QDebug>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QShortcut>
#include <QToolButton>

#include "core/providers/provider_container.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/drawn_icon.h"
#include "core/widgets/navigator.h"
#include "core/widgets/page_header.h"
#include "features/product/presentation/catalogue_texts.h"

namespace {

constexpr QRgb kScannerTorchOn = 0xFFFACC15;

// The radius of half the side turns the square button into a circle: side 40 gives radius 20 and
// an icon of 26, side 56 gives 28 and 37.
QToolButton* scannerRoundButton(QWidget* parent, const QString& name, const char* objectName, int side)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(objectName));
    b->setAccessibleName(name);
    b->setToolTip(name);
    b->setFixedSize(side, side);
    b->setIconSize(QSize(side * 2 / 3, side * 2 / 3));
    b->setStyleSheet(QStringLiteral("QToolButton { background: rgba(0,0,0,102); border: none; border-radius: %1px; color: white; }")
                         .arg(side / 2));
    return b;
}

// A flash drawn here: the shared icon set has none. Yellow and filled while lit.
QIcon scannerFlashIcon(bool lit)
{
    return drawnIcon(lit ? QStringLiteral("scannerFlashLit") : QStringLiteral("scannerFlash"), [lit] {
        QPixmap pixmap(64, 64);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath bolt;
        bolt.moveTo(36, 4);
        bolt.lineTo(14, 36);
        bolt.lineTo(30, 36);
        bolt.lineTo(26, 60);
        bolt.lineTo(50, 26);
        bolt.lineTo(34, 26);
        bolt.closeSubpath();
        if (lit) {
            p.fillPath(bolt, QColor(kScannerTorchOn));
        } else {
            p.setPen(QPen(Qt::white, 4));
            p.drawPath(bolt);
            // The slash across the bolt marks the unlit state, so the two icons differ by shape as
            // well as colour.
            p.drawLine(10, 8, 54, 58);
        }
        return QIcon(pixmap);
    });
}

} // namespace

// Dims the whole area, lightens the scan window and outlines it in white. The canvas state is
// restored at the end, so the pen and brush set here do not leak to the caller.
void ScannerOverlayPainter::paint(QPainter& canvas, const QSizeF& size) const
{
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing);
    // A layer of its own, so that clearing the window does not clear what lies beneath.
    QImage layer(size.toSize(), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter lp(&layer);
        lp.setRenderHint(QPainter::Antialiasing);
        lp.fillRect(QRectF(QPointF(0, 0), size), QColor(0, 0, 0, 153));
        // DestinationOut multiplies what the layer holds by one minus the source alpha. With 153
        // of 255 (0.6) on both sides, the window keeps 0.6 × 0.4 = 0.24 of the dimming, against
        // 0.6 around it.
        lp.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        QPainterPath hole;
        hole.addRoundedRect(m_window, m_radius, m_radius);
        lp.fillPath(hole, QColor(0, 0, 0, 153));
    }
    canvas.drawImage(QPointF(0, 0), layer);
    canvas.setPen(QPen(Qt::white, 3));
    canvas.setBrush(Qt::NoBrush);
    canvas.drawRoundedRect(m_window, m_radius, m_radius);
    canvas.restore();
}

MobileScannerScreen::MobileScannerScreen(ProviderContainer& container, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MobileScannerScreen"));
    setWindowTitle(catText("catScanNotification"));
    // Qt does not clear the background first, so paintEvent has to cover the entire widget; its
    // black fill does that even without a frame.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // No app bar: the screen has its own close button (and Escape).
    PageHeader::setLeavable(this, false);
    m_scanner = container.read(barcodeScannerFactoryProvider)();
    // The smart pointer owns the scanner; without a Qt parent, no other object deletes it as a
    // child.
    m_scanner->setParent(nullptr);

    m_close = scannerRoundButton(this, catText("catScanClose"), "closeButton", 40);
    m_close->setIcon(appIcon(AppIcon::Close, Qt::white, 24));
    connect(m_close, &QToolButton::clicked, this, [this] { leaveWith(std::nullopt); });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] { leaveWith(std::nullopt); });

    m_title = new QLabel(catText("catScanNotification"), this);
    m_title->setObjectName(QStringLiteral("scannerTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setStyleSheet(QStringLiteral("color: white; font-weight: bold; font-size: 18px;"));

    m_hint = new QLabel(QStringLiteral("Align code within frame"), this);
    m_hint->setObjectName(QStringLiteral("scannerHint"));
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setStyleSheet(QStringLiteral("color: rgba(255,255,255,204); font-size: 14px;"));

    m_torch = scannerRoundButton(this, catText("catScanTorch"), "torchButton", 56);
    connect(m_torch, &QToolButton::clicked, this, [this] { m_scanner->toggleTorch(); });
    m_switch = scannerRoundButton(this, catText("catScanSwitchCamera"), "switchCameraButton", 56);
    m_switch->setIcon(appIcon(AppIcon::Swap, Qt::white, 32));
    connect(m_switch, &QToolButton::clicked, this, [this] { m_scanner->switchCamera(); });

    m_errorView = new QLabel(this);
    m_errorView->setObjectName(QStringLiteral("scannerErrorView"));
    m_errorView->setAlignment(Qt::AlignCenter);
    m_errorView->setWordWrap(true);
    m_errorView->setStyleSheet(QStringLiteral("color: white; font-size: 14px;"));
    m_errorView->hide();

    connect(m_scanner.get(), &BarcodeScanner::detected, this, &MobileScannerScreen::onDetect);
    connect(m_scanner.get(), &BarcodeScanner::stateChanged, this, &MobileScannerScreen::refreshControls);
    connect(m_scanner.get(), &BarcodeScanner::frameChanged, this, qOverload<>(&QWidget::update));
    // Sets the torch icon and error view from the scanner's present state, before any stateChanged
    // arrives.
    refreshControls();
}

MobileScannerScreen::~MobileScannerScreen()
{
    // The camera goes with the screen, whichever way it was left.
    if (m_scanner) {
        // Disconnect before stopping, so that a signal sent during the stop cannot reach a screen
        // being destroyed.
        m_scanner->disconnect(this);
        m_scanner->stop();
    }
}

QRectF MobileScannerScreen::scanWindow() const
{
    return QRectF(width() / 2.0 - kScanWindowSide / 2.0, height() / 2.0 - kScanWindowSide / 2.0, kScanWindowSide,
                  kScanWindowSide);
}

// Takes only the first code of a batch. One without a raw value is ignored and leaves m_returned
// unset, so a later detection can still count; after a readable one, further detections are
// dropped.
void MobileScannerScreen::onDetect(const QList<ScannedCode>& codes)
{
    if (m_returned || codes.isEmpty())
        return;
    const std::optional<QString>& text = codes.first().rawValue;
    if (!text)
        return;
    qDebug().noquote() << "Barcode found! " + *text;
    m_returned = true;
    leaveWith(*text);
}

void MobileScannerScreen::leaveWith(std::optional<QString> code)
{
    if (m_scanner)
        m_scanner->stop();
    Q_EMIT finished(code);
    // Pops only while this screen is on top, so another page is never popped in its place. An
    // invalid QVariant stands for "no code".
    if (Navigator* nav = navigatorHolding(this); nav && nav->top() == this)
        nav->pop(code ? QVariant(*code) : QVariant());
}

void MobileScannerScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A widget can be shown more than once; the flag keeps the camera from being started again.
    // The scan window is set before the start.
    if (!m_started) {
        m_started = true;
        m_scanner->setScanWindow(scanWindow(), size());
        m_scanner->start();
        refreshControls();
    }
}

void MobileScannerScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_scanner->setScanWindow(scanWindow(), size());
    place();
}

void MobileScannerScreen::place()
{
    const int w = width();
    const int h = height();
    m_close->move(16, 16);
    m_title->setGeometry(16 + 40, 16, w - 2 * (16 + 40), 40);
    // Laid out from the bottom up: on 360 × 640 the 56-pixel buttons start at y 544, the row of 56
    // + 32 + 56 = 144 starts at x 108, and the hint sits at y 500.
    const int buttonsTop = h - 40 - m_torch->height();
    const int gap = 32;
    const int rowWidth = m_torch->width() + gap + m_switch->width();
    m_torch->move((w - rowWidth) / 2, buttonsTop);
    m_switch->move((w - rowWidth) / 2 + m_torch->width() + gap, buttonsTop);
    m_hint->setGeometry(0, buttonsTop - 24 - 20, w, 20);
    const QRectF window = scanWindow();
    m_errorView->setGeometry(window.toRect().adjusted(12, 12, -12, -12));
}

void MobileScannerScreen::refreshControls()
{
    const TorchState torch = m_scanner->torchState();
    m_torch->setIcon(scannerFlashIcon(torch == TorchState::On));
    m_torch->setProperty("torchOn", torch == TorchState::On);
    if (const auto error = m_scanner->error()) {
        m_errorView->setText(catText("catScanNoCamera"));
        // The user reads a fixed text, while the scanner's own message goes in the tooltip.
        m_errorView->setToolTip(*error);
        m_errorView->show();
    } else {
        m_errorView->hide();
    }
    update();
}

void MobileScannerScreen::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const QImage frame = m_scanner->previewFrame();
    if (!frame.isNull() && !m_scanner->error()) {
        // Cover the screen, cropping what overflows.
        const QSizeF scaled = QSizeF(frame.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
        // The overflow is split evenly: a 640 × 480 frame on a 360 × 640 screen becomes about 853
        // × 640 and starts near x -247.
        const QRectF target((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled.width(), scaled.height());
        painter.drawImage(target, frame);
    }
    ScannerOverlayPainter(scanWindow()).paint(painter, QSizeF(size()));
}

QCoro::Task<std::optional<QString>> scanCodeWithCamera(ProviderContainer& container, QWidget* from)
{
    Navigator* nav = Navigator::of(from);
    if (!nav)
        co_return std::nullopt;
    auto task = nav->push(new MobileScannerScreen(container));
    const QVariant result = co_await std::move(task);
    // Closing yields an invalid variant, which toString would turn into an empty string; the type
    // check keeps "closed" apart from a scanned text.
    if (result.typeId() != QMetaType::QString)
        co_return std::nullopt;
    co_return result.toString();
}
