#include <QtTest>

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>

#include <qcoro/qcorotask.h>

#include <cmath>

#include "core/utils/clock.h"
#include "core/widgets/tile_map.h"
#include "features/profile/screen_test_host.h"
#include "features/settings/presentation/location_picker_screen.h"

namespace {

QByteArray tilePng(const QColor& color)
{
    // The format has no alpha and PNG is lossless, so a pixel read back from the drawn map can be
    // compared exactly with the fill colour.
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Coordinates are strings, so a test can also pass text such as "nan" or a decimal comma. The
// place_id is 1 for each hit, even when one answer holds two.
QJsonObject place(const QString& name, const QString& lat, const QString& lon)
{
    return QJsonObject{{"place_id", 1}, {"display_name", name}, {"lat", lat}, {"lon", lon}, {"type", "city"}};
}

// Tolerance in degrees for centres calculated from pixels, where projecting there and back leaves
// rounding errors; 1e-9 of a degree is about a tenth of a millimetre on the ground. A NaN compares
// false and so fails.
bool near(double a, double b)
{
    return std::abs(a - b) < 1e-9;
}

} // namespace

class TestLocationPickerScreen : public QObject {
    Q_OBJECT

    std::unique_ptr<ScreenTestHost> host;
    // The three channels differ, so neither a grey background nor swapped channels can match it.
    const QColor tileColor{0x55, 0xAA, 0x77};

    // Returns at once, without waiting for tiles. Each coordinate can be left out separately, so a
    // half-given point can be tested too.
    LocationPickerScreen* open(std::optional<double> lat = std::nullopt, std::optional<double> lng = std::nullopt)
    {
        return host->push(new LocationPickerScreen(*host->container, lat, lng));
    }
    // Reads the server's record, so the count covers the whole test and not only the latest
    // search.
    QList<RecordedRequest> searches() { return host->server->requestsTo(QStringLiteral("GET"), QStringLiteral("/nominatim/search")); }
    // The lookup uses the route pattern that init registered, while each recorded request still
    // holds its real path.
    QList<RecordedRequest> tiles() { return host->server->requestsTo(QStringLiteral("GET"), QStringLiteral("/tiles/{z}/{x}/{y}")); }
    // Return is pressed in the box itself, so the screen's own key handling starts the request.
    // The answer has not arrived when this returns; callers poll for it.
    void search(LocationPickerScreen* screen, const QString& text)
    {
        screen->searchBox()->setText(text);
        QTest::keyClick(screen->searchBox(), Qt::Key_Return);
    }
    // The outcome test calls this twice for the same route and relies on the later answer being
    // served.
    void answerSearch(const StandInAnswer& answer)
    {
        host->server->on(QStringLiteral("GET"), QStringLiteral("/nominatim/search"), answer);
    }

private Q_SLOTS:
    void init()
    {
        setAppClock(std::make_shared<FakeClock>());
        // The cache is shared by maps and outlives them. Tiles left from an earlier test would be
        // found there and no request would be recorded.
        TileMapWidget::clearTileCache();
        host = std::make_unique<ScreenTestHost>();
        QVERIFY(host->start());
        const QString origin = host->server->origin();
        // The placeholders are stored literally and filled in by the map; the same pattern is the
        // route answered below.
        host->prefs->setValue(MapServiceSettings::tileUrlKey, origin + QStringLiteral("/tiles/{z}/{x}/{y}"));
        // The base ends in a slash, yet the requests are expected at /nominatim/search with a
        // single one.
        host->prefs->setValue(MapServiceSettings::searchUrlKey, origin + QStringLiteral("/nominatim/"));
        const QByteArray png = tilePng(tileColor);
        host->server->on(QStringLiteral("GET"), QStringLiteral("/tiles/{z}/{x}/{y}"),
                         StandInAnswer::raw(200, png, "image/png"));
    }
    // The wait is bounded by qWaitFor's default timeout and its result is not checked, so a tile
    // that never finishes delays the teardown without failing the test.
    void cleanup()
    {
        if (host) {
            // Let the tile requests finish before the server goes.
            QTest::qWaitFor([this] {
                for (auto* map : host->window->findChildren<TileMapWidget*>())
                    if (map->pendingTileCount() > 0)
                        return false;
                return true;
            });
        }
        // The host goes before the clock, so anything its destruction runs still sees the fake
        // time.
        host.reset();
        setAppClock(nullptr);
    }

    // The inputs are QVariant because an invalid one can stand for a missing coordinate, which a
    // plain double could not tell from 0.
    void opensOnTheGivenPointOrJakarta_data()
    {
        QTest::addColumn<QVariant>("lat");
        QTest::addColumn<QVariant>("lng");
        QTest::addColumn<double>("expectedLat");
        QTest::addColumn<double>("expectedLng");
        QTest::newRow("no point") << QVariant() << QVariant() << -6.2088 << 106.8456;
        // Half a point counts as no point: the -7.0 is dropped as well, not paired with the
        // default longitude.
        QTest::newRow("only a latitude") << QVariant(-7.0) << QVariant() << -6.2088 << 106.8456;
        // The pair 0, 0 is read as unset; the next row shows that a single zero is kept.
        QTest::newRow("exactly 0, 0") << QVariant(0.0) << QVariant(0.0) << -6.2088 << 106.8456;
        QTest::newRow("latitude 0 is a real place") << QVariant(0.0) << QVariant(109.3) << 0.0 << 109.3;
        QTest::newRow("Surabaya") << QVariant(-7.2575) << QVariant(112.7521) << -7.2575 << 112.7521;
    }
    void opensOnTheGivenPointOrJakarta()
    {
        QFETCH(QVariant, lat);
        QFETCH(QVariant, lng);
        QFETCH(double, expectedLat);
        QFETCH(double, expectedLng);
        auto* screen = open(lat.isValid() ? std::optional<double>(lat.toDouble()) : std::nullopt,
                            lng.isValid() ? std::optional<double>(lng.toDouble()) : std::nullopt);
        // The outer parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(screen->map()->center(), (LatLng{expectedLat, expectedLng}));
        QCOMPARE(screen->selectedLocation(), (LatLng{expectedLat, expectedLng}));
        QCOMPARE(screen->map()->zoom(), 15);
    }

    void confirmingAtOnceReturnsTheOpeningPoint()
    {
        // The task is kept and awaited only after the click: waiting for it here would block, as
        // it ends when the screen closes.
        auto task = LocationPickerScreen::pick(*host->container, host->navigator->home(), -7.2575, 112.7521);
        QTRY_VERIFY(qobject_cast<LocationPickerScreen*>(host->navigator->top()));
        auto* screen = qobject_cast<LocationPickerScreen*>(host->navigator->top());
        ScreenTestHost::screenshot(host->window.get(), QStringLiteral("location_picker"));
        QTest::mouseClick(screen->findChild<QPushButton*>(QStringLiteral("confirmLocationButton")), Qt::LeftButton);
        const std::optional<QPointF> point = QCoro::waitFor(task);
        QVERIFY(point);
        // The returned point carries the latitude in x and the longitude in y.
        QCOMPARE(point->x(), -7.2575);
        QCOMPARE(point->y(), 112.7521);
    }

    // An empty optional lets the caller tell leaving from confirming the opening point, which
    // would also be a valid position.
    void theBackArrowReturnsNothing()
    {
        auto task = LocationPickerScreen::pick(*host->container, host->navigator->home(), std::nullopt, std::nullopt);
        QTRY_VERIFY(qobject_cast<LocationPickerScreen*>(host->navigator->top()));
        QTest::mouseClick(host->navigator->top()->findChild<QToolButton*>(QStringLiteral("backButton")), Qt::LeftButton);
        QVERIFY(!QCoro::waitFor(task));
    }

    void tilesComeFromTheConfiguredServiceOnceAndAreDrawn()
    {
        auto* screen = open();
        TileMapWidget* map = screen->map();
        // Waiting for a recorded request first keeps the zero count below from passing before any
        // tile was asked for.
        QTRY_VERIFY(!tiles().isEmpty());
        QTRY_COMPARE(map->pendingTileCount(), 0);
        // Projects to world pixels at zoom 15; dividing by the tile size of 256 gives the tile's
        // column and row. In the usual Web Mercator tiling the default centre -6.2088, 106.8456
        // falls in column 26109, row 16950.
        const QPointF world = TileMapWidget::project(map->center(), 15);
        const QString centreTile = QStringLiteral("/tiles/15/%1/%2").arg(int(world.x() / 256)).arg(int(world.y() / 256));
        bool centreAsked = false;
        for (const auto& request : tiles()) {
            // Tiles may come from an outside service, so each request names the app but must not
            // carry the login token.
            QCOMPARE(request.header(QStringLiteral("User-Agent")), QStringLiteral("com.quorvel.app"));
            QVERIFY(!request.hasHeader(QStringLiteral("Authorization")));
            centreAsked = centreAsked || request.path == centreTile;
        }
        QVERIFY2(centreAsked, qPrintable(centreTile));
        const QImage drawn = map->grab().toImage();
        // Samples 4 pixels from the left edge, far from the centre, so the tiles must be painted
        // out to the side of the map.
        QCOMPARE(QColor(drawn.pixel(4, drawn.height() / 2)), tileColor);

        // A second map finds every tile in the cache.
        const int asked = tiles().size();
        host->navigator->pop();
        // Opens on the same default point and zoom, so it needs the same tiles as the first map.
        auto* again = open();
        QCoreApplication::processEvents();
        QCOMPARE(again->map()->pendingTileCount(), 0);
        QCOMPARE(tiles().size(), asked);
    }

    void aClickMovesThePointUnderThePinAndKeepsTheZoom()
    {
        auto* screen = open();
        TileMapWidget* map = screen->map();
        const QPoint spot(map->width() / 2 + 120, map->height() / 2 + 60);
        // Must be read before the click: afterwards the map is centred elsewhere and the same
        // pixel stands for another place.
        const LatLng target = map->pointAt(spot);
        QTest::mouseClick(map, Qt::LeftButton, Qt::NoModifier, spot);
        QVERIFY(near(map->center().latitude, target.latitude));
        QVERIFY(near(map->center().longitude, target.longitude));
        QCOMPARE(map->zoom(), 15);
        // The spot lies right of and below the centre, so it must be further east (larger
        // longitude) and further south (smaller latitude).
        QVERIFY(target.latitude < -6.2088 && target.longitude > 106.8456);
    }

    void aDragPansWithoutTapping()
    {
        auto* screen = open();
        TileMapWidget* map = screen->map();
        // Connected before the press, so a tap emitted at any stage of the gesture is counted.
        QSignalSpy taps(map, &TileMapWidget::tapped);
        const LatLng before = map->center();
        const QPoint start(map->width() / 2, map->height() / 2);
        QTest::mousePress(map, Qt::LeftButton, Qt::NoModifier, start);
        // A move event names no changed button but lists the left one as held, which distinguishes
        // a drag from hovering.
        QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(-80, 0)), map->mapToGlobal(QPointF(start + QPoint(-80, 0))),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(map, &move);
        QTest::mouseRelease(map, Qt::LeftButton, Qt::NoModifier, start + QPoint(-80, 0));
        QCOMPARE(taps.count(), 0);
        // Dragging the map to the left brings the east under the pin.
        QVERIFY(map->center().longitude > before.longitude);
        QVERIFY(near(map->center().latitude, before.latitude));
    }

    void aSearchSendsTheWholeTextAndNamesItself()
    {
        answerSearch(StandInAnswer{200, QJsonArray{place(QStringLiteral("Jalan A&B, Bandung"), QStringLiteral("-6.9175"),
                                                          QStringLiteral("107.6191"))}});
        auto* screen = open();
        // Unescaped, the & would end the q value, the # would start a fragment and the + could be
        // read as a blank.
        search(screen, QStringLiteral("a&b #1+2"));
        QTRY_COMPARE(searches().size(), 1);
        const RecordedRequest sent = searches().first();
        // Compared in encoded form, where & is %26, the blank %20, # %23 and + %2B; a decoded
        // comparison alone would not show how the text travelled.
        QCOMPARE(sent.query.query(QUrl::FullyEncoded), QStringLiteral("q=a%26b%20%231%2B2&format=json&limit=5"));
        QCOMPARE(sent.queryValue(QStringLiteral("q")), QStringLiteral("a&b #1+2"));
        QCOMPARE(sent.header(QStringLiteral("User-Agent")), QStringLiteral("com.quorvel.app"));
        QVERIFY(!sent.hasHeader(QStringLiteral("Authorization")));
        // A recorded request proves only that the search was sent, so its end is awaited before
        // the list is read.
        QTRY_VERIFY(!screen->isSearching());
        QCOMPARE(screen->resultList()->count(), 1);
        QVERIFY(screen->resultList()->isVisible());
    }

    void choosingAResultMovesThereButTheConfirmedPointIsThePin()
    {
        answerSearch(StandInAnswer{200, QJsonArray{place(QStringLiteral("Bandung, Jawa Barat"), QStringLiteral("-6.9175"), QStringLiteral("107.6191")),
                                                   place(QStringLiteral("Bandung Barat"), QStringLiteral("-6.8652"), QStringLiteral("107.4920"))}});
        auto task = LocationPickerScreen::pick(*host->container, host->navigator->home(), std::nullopt, std::nullopt);
        QTRY_VERIFY(qobject_cast<LocationPickerScreen*>(host->navigator->top()));
        auto* screen = qobject_cast<LocationPickerScreen*>(host->navigator->top());
        // Leaves the opening zoom, so the 15 expected below can only come from choosing a result.
        screen->map()->setZoom(11);
        search(screen, QStringLiteral("Bandung"));
        QTRY_COMPARE(screen->resultList()->count(), 2);
        ScreenTestHost::screenshot(host->window.get(), QStringLiteral("location_picker_results"));
        // An item view takes mouse events on its viewport, and visualItemRect is in viewport
        // coordinates.
        QTest::mouseClick(screen->resultList()->viewport(), Qt::LeftButton, Qt::NoModifier,
                          screen->resultList()->visualItemRect(screen->resultList()->item(0)).center());
        QCOMPARE(screen->selectedLocation(), (LatLng{-6.9175, 107.6191}));
        QCOMPARE(screen->map()->center(), (LatLng{-6.9175, 107.6191}));
        QCOMPARE(screen->map()->zoom(), 15);
        QCOMPARE(screen->searchBox()->text(), QStringLiteral("Bandung, Jawa Barat"));
        QVERIFY(screen->searchResults().isEmpty());
        QVERIFY(!screen->resultList()->isVisible());

        screen->map()->setFocus();
        // Pans a little east after the choice: the confirmed longitude must exceed 107.6191 while
        // the latitude stays.
        QTest::keyClick(screen->map(), Qt::Key_Right);
        QTest::mouseClick(screen->findChild<QPushButton*>(QStringLiteral("confirmLocationButton")), Qt::LeftButton);
        const std::optional<QPointF> point = QCoro::waitFor(task);
        QVERIFY(point);
        QVERIFY(point->y() > 107.6191);
        QVERIFY(near(point->x(), -6.9175));
    }

    // The search service is outside the app: a place whose position is not a point on the earth
    // is not chosen, so the branch never receives such a position.
    void aPlaceWithoutAPositionOnEarthIsNotChosen_data()
    {
        QTest::addColumn<QString>("lat");
        QTest::addColumn<QString>("lon");
        QTest::newRow("not a number") << "nan" << "107.6191";
        QTest::newRow("infinite longitude") << "-6.9175" << "inf";
        QTest::newRow("latitude beyond the pole") << "95.5" << "107.6191";
        QTest::newRow("longitude beyond the date line") << "-6.9175" << "-181";
        QTest::newRow("unreadable") << "-6,9175" << "107.6191";
    }
    void aPlaceWithoutAPositionOnEarthIsNotChosen()
    {
        QFETCH(QString, lat);
        QFETCH(QString, lon);
        answerSearch(StandInAnswer{200, QJsonArray{place(QStringLiteral("Nowhere"), lat, lon)}});
        // Opens away from the default point, so a fallback to the default would be noticed too.
        auto task = LocationPickerScreen::pick(*host->container, host->navigator->home(), -7.2575, 112.7521);
        QTRY_VERIFY(qobject_cast<LocationPickerScreen*>(host->navigator->top()));
        auto* screen = qobject_cast<LocationPickerScreen*>(host->navigator->top());
        search(screen, QStringLiteral("Nowhere"));
        // The place is still listed; it is choosing it that has no effect.
        QTRY_COMPARE(screen->resultList()->count(), 1);
        QTRY_VERIFY(!screen->isSearching());
        QTest::mouseClick(screen->resultList()->viewport(), Qt::LeftButton, Qt::NoModifier,
                          screen->resultList()->visualItemRect(screen->resultList()->item(0)).center());
        QCOMPARE(screen->selectedLocation(), (LatLng{-7.2575, 112.7521}));
        QCOMPARE(screen->map()->center(), (LatLng{-7.2575, 112.7521}));
        QTest::mouseClick(screen->findChild<QPushButton*>(QStringLiteral("confirmLocationButton")), Qt::LeftButton);
        const std::optional<QPointF> point = QCoro::waitFor(task);
        QVERIFY(point);
        QCOMPARE(point->x(), -7.2575);
        QCOMPARE(point->y(), 112.7521);
    }

    void searchOutcomesWithoutNewResults_data()
    {
        // rowsAfter counts what remains of the one row that the first search put in the list. An
        // empty message means that no snack bar text is expected.
        QTest::addColumn<StandInAnswer>("answer");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("rowsAfter");
        // An empty list with status 200 is a full answer and clears the old row, while the other
        // rows of this table leave it standing.
        QTest::newRow("nothing found") << StandInAnswer{200, QJsonArray{}} << "" << 0;
        QTest::newRow("server error keeps the list") << StandInAnswer::error(503, QStringLiteral("busy")) << "" << 1;
        QTest::newRow("other success status keeps the list") << StandInAnswer{202, QJsonArray{}} << "" << 1;
        QTest::newRow("not a list") << StandInAnswer{200, QJsonObject{{"error", "bad"}}}
                                    << "Search failed: the answer is not a JSON list" << 1;
    }
    void searchOutcomesWithoutNewResults()
    {
        QFETCH(StandInAnswer, answer);
        QFETCH(QString, message);
        QFETCH(int, rowsAfter);
        answerSearch(StandInAnswer{200, QJsonArray{place(QStringLiteral("Bogor"), QStringLiteral("-6.59"), QStringLiteral("106.79"))}});
        auto* screen = open();
        search(screen, QStringLiteral("Bogor"));
        QTRY_COMPARE(screen->resultList()->count(), 1);
        QTRY_VERIFY(!screen->isSearching());
        // Swapped only once the first search has ended, so that search cannot receive this answer.
        answerSearch(answer);
        const LatLng centre = screen->map()->center();
        search(screen, QStringLiteral("Bogor 2"));
        // The second request must be on record first, so that the idle state checked next belongs
        // to the second search.
        QTRY_COMPARE(searches().size(), 2);
        QTRY_VERIFY(!screen->isSearching());
        QCOMPARE(screen->resultList()->count(), rowsAfter);
        QCOMPARE(screen->resultList()->isVisible(), rowsAfter > 0);
        QCOMPARE(host->snackText(), message);
        QCOMPARE(screen->map()->center(), centre);
    }

    void anUnreachableSearchServiceIsTold()
    {
        // Port 1 on the loopback address normally has no listener, so the connection is refused
        // without leaving the machine.
        host->prefs->setValue(MapServiceSettings::searchUrlKey, QStringLiteral("http://127.0.0.1:1"));
        auto* screen = open();
        search(screen, QStringLiteral("Medan"));
        // Only the prefix is compared, as the rest describes the network error.
        QTRY_VERIFY(host->snackText().startsWith(QStringLiteral("Search failed: ")));
        QTRY_VERIFY(!screen->isSearching());
    }

    void anEmptySearchSendsNothingAndClearEmptiesEverything()
    {
        // Gives five letters, a blank and then 194 letters without a place to break, which tests
        // wrapping and cutting together.
        answerSearch(StandInAnswer{200, QJsonArray{place(QString(200, QLatin1Char('x')).replace(5, 1, QLatin1Char(' ')),
                                                         QStringLiteral("1"), QStringLiteral("2"))}});
        auto* screen = open();
        search(screen, QString());
        // Lets the event loop run once, so a request started by the empty search could still show
        // up in the record.
        QCoreApplication::processEvents();
        QVERIFY(searches().isEmpty());
        search(screen, QStringLiteral("long"));
        QTRY_COMPARE(screen->resultList()->count(), 1);
        // A long name takes two lines at most, the second cut with an ellipsis.
        const QString shown = screen->resultList()->item(0)->text();
        QCOMPARE(shown.count(QLatin1Char('\n')), 1);
        QVERIFY(shown.endsWith(QChar(0x2026)));
        QTRY_VERIFY(!screen->isSearching());
        QTest::mouseClick(screen->findChild<QToolButton*>(QStringLiteral("clearSearchButton")), Qt::LeftButton);
        QVERIFY(screen->searchBox()->text().isEmpty());
        QVERIFY(screen->searchResults().isEmpty());
        QVERIFY(!screen->resultList()->isVisible());
    }

    void settingsFallBackToPublicServices()
    {
        // With an empty store load has nothing to read, so what it returns are its defaults; no
        // request is made here.
        MemoryPreferences empty;
        const MapServiceSettings settings = MapServiceSettings::load(&empty);
        QVERIFY(settings.tileUrlTemplate.startsWith(QStringLiteral("https://")));
        QVERIFY(settings.tileUrlTemplate.contains(QStringLiteral("{z}/{x}/{y}")));
        QVERIFY(settings.searchBaseUrl.startsWith(QStringLiteral("https://")));
        QCOMPARE(TileMapWidget::tileUrl(QStringLiteral("https://t/{z}/{x}/{y}.png"), 15, 26111, 16946),
                 QStringLiteral("https://t/15/26111/16946.png"));
    }
};

// The moc file is included below because the Q_OBJECT class is defined in this source file and not
// in a header.
QTEST_MAIN(TestLocationPickerScreen)
#include "tst_location_picker_screen.moc"
