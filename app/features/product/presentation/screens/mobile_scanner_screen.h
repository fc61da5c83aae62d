#pragma once

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "features/product/services/barcode_scanner.h"

class ProviderContainer;
class QLabel;
class QPainter;
class QToolButton;

// Darkens everything but the scan window and frames it.
class ScannerOverlayPainter {
public:
    explicit ScannerOverlayPainter(QRectF scanWindow, double borderRadius = 20) : m_window(scanWindow), m_radius(borderRadius) {}
    void paint(QPainter& canvas, const QSizeF& size) const;
    QRectF scanWindow() const { return m_window; }

private:
    QRectF m_window;
    double m_radius;
};

// A full-window camera view that reads one code and returns its text as the page's result
// (nothing when closed). Only the first code of a detection counts, and only once.
class MobileScannerScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kScanWindowSide = 250;

    explicit MobileScannerScreen(ProviderContainer& container, QWidget* parent = nullptr);
    ~MobileScannerScreen() override;

    BarcodeScanner* scanner() const { return m_scanner.get(); }
    QRectF scanWindow() const;
    bool hasReturned() const { return m_returned; }
    QToolButton* closeButton() const { return m_close; }
    QToolButton* torchButton() const { return m_torch; }
    QToolButton* switchButton() const { return m_switch; }
    QLabel* errorView() const { return m_errorView; }

    void onDetect(const QList<ScannedCode>& codes);

Q_SIGNALS:
    // The page is leaving with this result (none: closed without a code).
    void finished(const std::optional<QString>& code);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void leaveWith(std::optional<QString> code);
    void place();
    void refreshControls();

    std::unique_ptr<BarcodeScanner> m_scanner;
    bool m_returned = false;
    bool m_started = false;
    QWidget* m_topBar = nullptr;
    QToolButton* m_close = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_hint = nullptr;
    QToolButton* m_torch = nullptr;
    QToolButton* m_switch = nullptr;
    QLabel* m_errorView = nullptr;
};

// Pushes the scanner over the page of `from` and resolves to the code read, none when closed.
QCoro::Task<std::optional<QString>> scanCodeWithCamera(ProviderContainer& container, QWidget* from);
