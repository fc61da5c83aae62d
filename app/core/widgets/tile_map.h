#pragma once

#include <QByteArray>
#include <QHash>
#include <QPointF>
#include <QSet>
#include <QString>
#include <QWidget>

class Preferences;
class WireManager;
class WireReply;

// A point on the earth in decimal degrees (WGS 84).
struct LatLng {
    double latitude = 0;
    double longitude = 0;
    bool operator==(const LatLng&) const = default;
};

// The outside map services: a slippy-map tile service and a place-search service. Each is a
// preference of the app (an environment variable stands in for the demo), else a public default.
struct MapServiceSettings {
    static inline const QString tileUrlKey = QStringLiteral("map_tile_url_template");
    static inline const QString searchUrlKey = QStringLiteral("map_search_base_url");
    static inline const QString attributionKey = QStringLiteral("map_attribution");
    static inline const QString defaultTileUrl = QStringLiteral("https://tile.openstreetmap.org/{z}/{x}/{y}.png");
    static inline const QString defaultSearchUrl = QStringLiteral("https://nominatim.openstreetmap.org");
    static inline const QString defaultAttribution = QStringLiteral("\u00A9 OpenStreetMap contributors");
    // Sent to both services, which ask every client to name itself.
    static inline const QByteArray userAgent = QByteArrayLiteral("com.quorvel.app");

    QString tileUrlTemplate;  // with {z}, {x} and {y}
    QString searchBaseUrl;    // its "/search" path answers the place search
    QString attribution;

    static MapServiceSettings load(const Preferences* preferences);
};

// A map of square 256-pixel tiles in the Web Mercator projection (EPSG:3857). Drag to pan, the
// wheel or +/- to zoom, the arrow keys to pan; a click without a drag reports the tapped point.
// Tiles are fetched once and kept in a memory cache shared by every map of the process.
class TileMapWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTileSize = 256;
    static constexpr int kMinZoom = 0;
    static constexpr int kMaxZoom = 19;

    explicit TileMapWidget(QWidget* parent = nullptr);
    ~TileMapWidget() override;

    void setTileUrlTemplate(const QString& urlTemplate);
    QString tileUrlTemplate() const { return m_template; }
    void setAttribution(const QString& text);
    // A red pin whose tip marks the centre.
    void setCenterPinVisible(bool visible);

    LatLng center() const { return m_center; }
    int zoom() const { return m_zoom; }
    // Moves the camera; the zoom is kept within the tile service's levels.
    void move(const LatLng& center, int zoom);
    void setCenter(const LatLng& center) { move(center, m_zoom); }
    void setZoom(int zoom) { move(m_center, zoom); }
    // Pans by a distance in logical pixels (the content moves the other way).
    void panBy(const QPointF& pixels);

    // The point under a widget position, and the widget position of a point.
    LatLng pointAt(const QPointF& position) const;
    QPointF positionOf(const LatLng& point) const;

    // Web Mercator: a point's pixel in the world image of a zoom level, and back.
    static QPointF project(const LatLng& point, int zoom);
    static LatLng unproject(const QPointF& pixel, int zoom);
    static QString tileUrl(const QString& urlTemplate, int z, int x, int y);

    int pendingTileCount() const { return int(m_pending.size()); }
    static int cachedTileCount();
    static void clearTileCache();

Q_SIGNALS:
    void tapped(const LatLng& point);
    void centerChanged(const LatLng& center);
    void tileLoaded(const QString& url);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void requestVisibleTiles();
    void requestTile(const QString& url);
    void drawPin(QPainter& painter) const;
    QPointF topLeftWorld() const;

    WireManager* m_network = nullptr; // made at the first tile asked for
    QString m_template;
    QString m_attribution;
    LatLng m_center{-6.2088, 106.8456};
    int m_zoom = 15;
    bool m_pinVisible = false;
    QHash<QString, WireReply*> m_pending;
    QSet<QString> m_failed;

    bool m_pressed = false;
    bool m_dragging = false;
    QPointF m_pressPos;
    QPointF m_lastPos;
    double m_wheelAccumulator = 0;
};
