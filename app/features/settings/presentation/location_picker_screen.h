#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QPointF>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "core/widgets/tile_map.h"

class HttpClient;
class ProviderContainer;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QToolButton;

// A full-page map on which the user chooses a point: by moving the map under the fixed pin, by
// clicking it, or by searching for a place. Pops with QPointF(latitude, longitude) on
// "Confirm Location", with nothing on the back arrow.
class LocationPickerScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr double kDefaultLatitude = -6.2088;
    static constexpr double kDefaultLongitude = 106.8456;
    static constexpr int kInitialZoom = 15;

    LocationPickerScreen(ProviderContainer& container, std::optional<double> initialLatitude = std::nullopt,
                         std::optional<double> initialLongitude = std::nullopt, QWidget* parent = nullptr);
    ~LocationPickerScreen() override;

    // Pushes the picker over `from`'s navigator and resolves to the confirmed point
    // (x = latitude, y = longitude), or nothing when the user went back.
    static QCoro::Task<std::optional<QPointF>> pick(ProviderContainer& container, QWidget* from,
                                                    std::optional<double> latitude, std::optional<double> longitude);

    TileMapWidget* map() const { return m_map; }
    LatLng selectedLocation() const { return m_selectedLocation; }
    const QJsonArray& searchResults() const { return m_results; }
    bool isSearching() const { return m_searching; }
    QLineEdit* searchBox() const { return m_search; }
    QListWidget* resultList() const { return m_resultList; }

    void _onTap(const LatLng& point);
    QCoro::Task<> _searchLocation(QString text);
    void _selectSearchResult(const QJsonObject& result);
    void _confirmSelection();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layoutOverlay();
    void showResults();
    void setSearching(bool searching);
    void clearSearch();

    ProviderContainer& m_container;
    MapServiceSettings m_settings;
    std::shared_ptr<HttpClient> m_client;
    LatLng m_selectedLocation;
    QJsonArray m_results;
    bool m_searching = false;

    QWidget* m_stage = nullptr;
    TileMapWidget* m_map = nullptr;
    QWidget* m_searchPanel = nullptr;
    QLineEdit* m_search = nullptr;
    QToolButton* m_clearButton = nullptr;
    QProgressBar* m_searchProgress = nullptr;
    QListWidget* m_resultList = nullptr;
    QToolButton* m_zoomIn = nullptr;
    QToolButton* m_zoomOut = nullptr;
    QPushButton* m_confirm = nullptr;
};
