/*
 * Draws a pannable, zoomable map from square image tiles fetched over the network. Every camera
 * change goes through move(), which clamps the zoom, asks for the tiles now in view and schedules
 * a repaint; showing or resizing the widget asks for tiles too. Painting only reads the
 * process-wide cache, and each finished download puts its image there and repaints. The filled-in
 * tile URL is the key that ties the cache, the pending requests and the failed ones together.
 * Positions are handled as world pixels at the current zoom, with columns wrapping round the
 * globe.
 */
#include "core/widgets/tile_map.h"

#include <QApplication>
#include <QCache>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>
#include <QWheelEvent>

#include <cmath>
#include <numbers>

#include "core/network/wire.h"
#include "core/platform/preferences.h"

namespace {

// Tiles are 256 KiB each decoded; this keeps a few hundred of them.
QCache<QString, QImage>& tileCache()
{
    static QCache<QString, QImage> cache(96 * 1024);  // cost in KiB
    return cache;
}

// A 256 by 256 tile at 4 bytes a pixel is 262144 bytes, so it costs 256 and 384 such tiles fill
// the cache. The floor of 1 keeps images under 1 KiB from counting as free.
int costOf(const QImage& image)
{
    return std::max<int>(1, int(image.sizeInBytes() / 1024));
}

double worldSize(int zoom)
{
    return TileMapWidget::kTileSize * std::pow(2.0, zoom);
}

// Brings a longitude into [-180, 180): 190 becomes fmod(370, 360) - 180 = -170. 180 itself comes
// out as -180.
double wrapLongitude(double longitude)
{
    double wrapped = std::fmod(longitude + 180.0, 360.0);
    // fmod keeps the sign of its first argument: -190 gives -10 here, which becomes 350 and then
    // 170.
    if (wrapped < 0)
        wrapped += 360.0;
    return wrapped - 180.0;
}

// The stored preference wins, then the environment variable, then the fallback. A value that is
// blank after trimming counts as unset, and a null `preferences` skips the first step.
QString setting(const Preferences* preferences, const QString& key, const char* environment, const QString& fallback)
{
    if (preferences) {
        const QString value = preferences->string(key).trimmed();
        if (!value.isEmpty())
            return value;
    }
    const QString fromEnvironment = qEnvironmentVariable(environment).trimmed();
    return fromEnvironment.isEmpty() ? fallback : fromEnvironment;
}

// The tile columns and rows a view of `size` with its top-left corner at `topLeft` (world
// pixels) shows: columns may run past the date line (wrap them), rows stop at the poles.
struct TileSpan {
    // Both ends are inclusive. When the view lies wholly beyond a pole, lastY is below firstY and
    // the row loops do nothing.
    int firstX, lastX, firstY, lastY;
};
TileSpan tilesCovering(QPointF topLeft, QSize size, int zoom)
{
    const int tiles = 1 << zoom;
    const int tile = TileMapWidget::kTileSize;
    // Floor, not a plain cast: a left edge at -10 px must give column -1, where truncation would
    // give 0 and leave a strip without tiles.
    return {int(std::floor(topLeft.x() / tile)), int(std::floor((topLeft.x() + size.width()) / tile)),
            std::max(0, int(std::floor(topLeft.y() / tile))),
            std::min(tiles - 1, int(std::floor((topLeft.y() + size.height()) / tile)))};
}

} // namespace

MapServiceSettings MapServiceSettings::load(const Preferences* preferences)
{
    MapServiceSettings settings;
    settings.tileUrlTemplate = setting(preferences, tileUrlKey, "QUORVEL_MAP_TILE_URL", defaultTileUrl);
    settings.searchBaseUrl = setting(preferences, searchUrlKey, "QUORVEL_MAP_SEARCH_URL", defaultSearchUrl);
    settings.attribution = setting(preferences, attributionKey, "QUORVEL_MAP_ATTRIBUTION", defaultAttribution);
    // Trailing slashes go so that a path starting with "/" can be appended without doubling the
    // slash.
    while (settings.searchBaseUrl.endsWith(QLatin1Char('/')))
        settings.searchBaseUrl.chop(1);
    return settings;
}

TileMapWidget::TileMapWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("tileMap"));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(false);
    setMinimumSize(200, 200);
    setCursor(Qt::OpenHandCursor);
}

TileMapWidget::~TileMapWidget()
{
    // Disconnecting comes before aborting: if abort() reports the reply as finished, the handler
    // from requestTile would otherwise run and remove entries from m_pending during this loop.
    for (WireReply* reply : std::as_const(m_pending)) {
        reply->disconnect(this);
        reply->abort();
    }
}

void TileMapWidget::setTileUrlTemplate(const QString& urlTemplate)
{
    m_template = urlTemplate;
    // Failures are remembered by URL, so clearing them gives every tile a fresh try, also when the
    // same template is set again.
    m_failed.clear();
    requestVisibleTiles();
    update();
}

void TileMapWidget::setAttribution(const QString& text)
{
    m_attribution = text;
    update();
}

void TileMapWidget::setCenterPinVisible(bool visible)
{
    m_pinVisible = visible;
    update();
}

// Hides QWidget::move, so on this class move() shifts the camera and not the widget. centerChanged
// is emitted on every call, including those that change only the zoom.
void TileMapWidget::move(const LatLng& center, int zoom)
{
    m_center = center;
    m_zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    requestVisibleTiles();
    update();
    Q_EMIT centerChanged(m_center);
}

void TileMapWidget::panBy(const QPointF& pixels)
{
    if (pixels.isNull())
        return;
    // The pan is added in world pixels at the current zoom, where y grows southwards, then turned
    // back into degrees. Crossing the date line gives a longitude beyond 180, hence the wrap.
    LatLng moved = unproject(project(m_center, m_zoom) + pixels, m_zoom);
    moved.longitude = wrapLongitude(moved.longitude);
    move(moved, m_zoom);
}

QPointF TileMapWidget::project(const LatLng& point, int zoom)
{
    const double size = worldSize(zoom);
    const double x = (point.longitude + 180.0) / 360.0 * size;
    // The clamp keeps the logarithm below finite at the poles, where the sine reaches 1 or -1 and
    // the formula would divide by zero or take the log of zero.
    const double sinLatitude = std::clamp(std::sin(point.latitude * std::numbers::pi / 180.0), -0.9999, 0.9999);
    // The equator has sine 0, so the log is 0 and y is half the world: latitude 0, longitude 0 at
    // zoom 0 gives (128, 128).
    const double y = (0.5 - std::log((1 + sinLatitude) / (1 - sinLatitude)) / (4 * std::numbers::pi)) * size;
    return {x, y};
}

// The inverse of project(): y = 128 at zoom 0 gives n = 0 and latitude 0, while y = 0 gives about
// 85.05 degrees, the top edge of the world image. Longitude is not wrapped here; panBy() and
// pointAt() do that themselves.
LatLng TileMapWidget::unproject(const QPointF& pixel, int zoom)
{
    const double size = worldSize(zoom);
    const double longitude = pixel.x() / size * 360.0 - 180.0;
    const double n = std::numbers::pi - 2.0 * std::numbers::pi * pixel.y() / size;
    const double latitude = 180.0 / std::numbers::pi * std::atan(std::sinh(n));
    return {latitude, longitude};
}

QString TileMapWidget::tileUrl(const QString& urlTemplate, int z, int x, int y)
{
    QString url = urlTemplate;
    url.replace(QLatin1String("{z}"), QString::number(z));
    url.replace(QLatin1String("{x}"), QString::number(x));
    url.replace(QLatin1String("{y}"), QString::number(y));
    return url;
}

int TileMapWidget::cachedTileCount()
{
    return int(tileCache().count());
}

void TileMapWidget::clearTileCache()
{
    tileCache().clear();
}

QPointF TileMapWidget::topLeftWorld() const
{
    return project(m_center, m_zoom) - QPointF(width() / 2.0, height() / 2.0);
}

LatLng TileMapWidget::pointAt(const QPointF& position) const
{
    LatLng point = unproject(topLeftWorld() + position, m_zoom);
    point.longitude = wrapLongitude(point.longitude);
    return point;
}

QPointF TileMapWidget::positionOf(const LatLng& point) const
{
    return project(point, m_zoom) - topLeftWorld();
}

void TileMapWidget::requestVisibleTiles()
{
    // A hidden map fetches nothing; showEvent() calls this again once it appears.
    if (m_template.isEmpty() || !isVisible() || width() <= 0 || height() <= 0)
        return;
    const QPointF topLeft = topLeftWorld();
    const int tiles = 1 << m_zoom;
    const auto [firstX, lastX, firstY, lastY] = tilesCovering(topLeft, size(), m_zoom);
    for (int y = firstY; y <= lastY; ++y) {
        for (int x = firstX; x <= lastX; ++x) {
            // The % operator keeps the sign, so tiles are added before the second one: column -1
            // of 4 gives -1, then 3. At low zooms several columns can wrap to the same tile, and
            // requestTile() drops the repeats.
            const int wrappedX = ((x % tiles) + tiles) % tiles;
            requestTile(tileUrl(m_template, m_zoom, wrappedX, y));
        }
    }
}

void TileMapWidget::requestTile(const QString& url)
{
    // A tile pushed out of the cache is in none of these sets, so it is fetched again the next
    // time the visible tiles are requested.
    if (tileCache().contains(url) || m_pending.contains(url) || m_failed.contains(url))
        return;
    WireRequest request;
    request.url = QUrl(url);
    request.headers = {{"User-Agent", QByteArray(MapServiceSettings::userAgent)}};
    request.transferTimeoutMs = 30000;
    if (!m_network)
        m_network = createWireManager(this);
    WireReply* reply = m_network->send(std::move(request));
    m_pending.insert(url, reply);
    // With this widget as the context object, the handler cannot run once the widget is destroyed.
    connect(reply, &WireReply::finished, this, [this, url, reply] {
        m_pending.remove(url);
        reply->deleteLater();
        const int status = reply->statusCode().toInt();
        auto image = std::make_unique<QImage>();
        if (reply->error() != QNetworkReply::NoError || status != 200 || !image->loadFromData(reply->readAll())) {
            // Not asked again while this map lives: a missing tile stays a grey square.
            m_failed.insert(url);
            return;
        }
        // The cost is read before the insert because release() empties the pointer and the order
        // of argument evaluation is not fixed. The cache owns the image from then on and may
        // delete it to make room.
        const int cost = costOf(*image);
        tileCache().insert(url, image.release(), cost);
        update();
        Q_EMIT tileLoaded(url);
    });
}

void TileMapWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0xE5, 0xE7, 0xEB));
    const QPointF topLeft = topLeftWorld();
    const int tiles = 1 << m_zoom;
    const auto [firstX, lastX, firstY, lastY] = tilesCovering(topLeft, size(), m_zoom);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    for (int y = firstY; y <= lastY; ++y) {
        for (int x = firstX; x <= lastX; ++x) {
            const int wrappedX = ((x % tiles) + tiles) % tiles;
            const QRectF target(x * double(kTileSize) - topLeft.x(), y * double(kTileSize) - topLeft.y(), kTileSize,
                                kTileSize);
            if (const QImage* image = tileCache().object(tileUrl(m_template, m_zoom, wrappedX, y))) {
                p.drawImage(target, *image);
                continue;
            }
            // While a tile loads, a coarser cached one stands in for it.
            bool drawn = false;
            for (int up = 1; up <= 3 && m_zoom - up >= 0 && !drawn; ++up) {
                const int scale = 1 << up;
                const QImage* parent =
                    tileCache().object(tileUrl(m_template, m_zoom - up, wrappedX / scale, y / scale));
                if (!parent)
                    continue;
                const double part = double(kTileSize) / scale;
                const QRectF source((wrappedX % scale) * part, (y % scale) * part, part, part);
                p.drawImage(target, *parent, source);
                drawn = true;
            }
            if (!drawn) {
                p.setPen(QColor(0xD1, 0xD5, 0xDB));
                p.drawRect(target);
            }
        }
    }
    // Drawn after the tiles so that none covers it; the box is padded round the text and sits 2 px
    // from the bottom right corner.
    if (!m_attribution.isEmpty()) {
        QFont font = p.font();
        font.setPixelSize(11);
        p.setFont(font);
        const QRect textRect = p.fontMetrics().boundingRect(m_attribution).adjusted(-4, -2, 4, 2);
        const QRect box(width() - textRect.width() - 2, height() - textRect.height() - 2, textRect.width(),
                        textRect.height());
        p.fillRect(box, QColor(255, 255, 255, 200));
        p.setPen(QColor(0x37, 0x41, 0x51));
        p.drawText(box, Qt::AlignCenter, m_attribution);
    }
    if (m_pinVisible)
        drawPin(p);
}

void TileMapWidget::drawPin(QPainter& p) const
{
    // A teardrop whose tip is the centre of the map.
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF tip(width() / 2.0, height() / 2.0);
    const double r = 14;
    // The head's centre lies 36.4 px above the tip, so with its radius of 14 the pin reaches about
    // 50 px above the centre of the map.
    const QPointF head(tip.x(), tip.y() - 2.6 * r);
    QPainterPath pin;
    pin.moveTo(tip);
    pin.cubicTo(tip.x() - r * 0.4, tip.y() - r * 1.1, head.x() - r, head.y() + r * 0.9, head.x() - r, head.y());
    // Starts at the left of the head; Qt counts angles counter-clockwise, so the sweep of -180
    // runs clockwise over the top to the right side.
    pin.arcTo(QRectF(head.x() - r, head.y() - r, 2 * r, 2 * r), 180, -180);
    pin.cubicTo(head.x() + r, head.y() + r * 0.9, tip.x() + r * 0.4, tip.y() - r * 1.1, tip.x(), tip.y());
    p.setPen(QPen(QColor(0x99, 0x1B, 0x1B), 1.5));
    p.setBrush(QColor(0xEF, 0x44, 0x44));
    p.drawPath(pin);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(head, r * 0.4, r * 0.4);
}

void TileMapWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    m_pressed = true;
    m_dragging = false;
    m_pressPos = m_lastPos = event->position();
}

void TileMapWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed)
        return;
    const QPointF position = event->position();
    // Small jitters below the platform's drag distance still count as a click. m_lastPos stays at
    // the press point until then, so the first pan covers the whole distance and the map does not
    // lag behind the cursor.
    if (!m_dragging && (position - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        m_dragging = true;
        setCursor(Qt::ClosedHandCursor);
    }
    if (m_dragging) {
        // Last minus current, as the view moves against the hand: dragging 10 px right pans by -10
        // and shows more of the west.
        panBy(m_lastPos - position);
        m_lastPos = position;
    }
}

void TileMapWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressed) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_pressed = false;
    // A release that ends a drag must not also report a tap.
    if (m_dragging) {
        m_dragging = false;
        setCursor(Qt::OpenHandCursor);
        return;
    }
    Q_EMIT tapped(pointAt(event->position()));
}

void TileMapWidget::wheelEvent(QWheelEvent* event)
{
    // Whole levels only, so tiles are always drawn at their own size.
    m_wheelAccumulator += event->angleDelta().y();
    // One wheel notch is 120 units. Fine-grained devices send less, so four events of 30 make one
    // level; the cast truncates towards zero, so -150 gives one step out and leaves -30 for later.
    const int steps = int(m_wheelAccumulator / 120);
    if (steps != 0) {
        m_wheelAccumulator -= steps * 120;
        setZoom(m_zoom + steps);
    }
    event->accept();
}

void TileMapWidget::keyPressEvent(QKeyEvent* event)
{
    const double step = 64;
    switch (event->key()) {
    case Qt::Key_Left: panBy({-step, 0}); break;
    case Qt::Key_Right: panBy({step, 0}); break;
    case Qt::Key_Up: panBy({0, -step}); break;
    case Qt::Key_Down: panBy({0, step}); break;
    case Qt::Key_Plus:
    case Qt::Key_Equal: setZoom(m_zoom + 1); break;
    case Qt::Key_Minus: setZoom(m_zoom - 1); break;
    // Returns before accept(), so keys the map does not use are left to the base class.
    default: QWidget::keyPressEvent(event); return;
    }
    event->accept();
}

void TileMapWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    requestVisibleTiles();
}

void TileMapWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    requestVisibleTiles();
}
