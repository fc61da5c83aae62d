/*
 * Shows a map with a search panel, zoom buttons and a confirm button floating above it, and hands
 * the chosen point back through the navigator. Callers enter by pick(), which pushes the screen
 * and waits for the value that _confirmSelection() pops. Dragging, tapping and choosing a search
 * result all work by moving the map, and the map's centre at the moment of confirming is the
 * answer. A search fills m_results, which showResults() mirrors row by row in the list;
 * m_searching lets one search run at a time.
 */
#include "features/settings/presentation/location_picker_screen.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <cmath>

#include "core/network/http_client.h"
#include "core/platform/platform_providers.h"
#include "core/providers/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/drawn_icon.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/navigator.h"
#include "core/widgets/snack_bar.h"
#include "core/network/http_error_text.h"

namespace {

// This screen's texts are the same in both languages.
const QString kLocationPickerTitle = QStringLiteral("Select Location");
const QString kSearchHint = QStringLiteral("Search location...");
const QString kConfirm = QStringLiteral("Confirm Location");
// The reason is appended directly, hence the space at the end.
const QString kSearchFailed = QStringLiteral("Search failed: ");

// A longer list scrolls inside this height, so it leaves part of the map visible.
constexpr int kResultsMaxHeight = 200;

QIcon magnifierIcon()
{
    return drawnIcon(QStringLiteral("locationMagnifier"), [] {
        // At a pixel ratio of 2 the 40 pixels make a 20 by 20 drawing area, which the coordinates
        // below use. The circle has its centre at (8, 8) and radius 5, so its rim on the diagonal
        // lies near 11.5, where the handle begins.
        QPixmap pixmap(40, 40);
        pixmap.setDevicePixelRatio(2.0);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor::fromRgba(AppColors::textSecondary), 2, Qt::SolidLine, Qt::RoundCap));
        p.drawEllipse(QRectF(3, 3, 10, 10));
        p.drawLine(QPointF(11.5, 11.5), QPointF(16.5, 16.5));
        return QIcon(pixmap);
    });
}

// Reads a coordinate given either as a JSON number or as text such as "-6.2088". Null, objects and
// other kinds turn into an empty string, which fails to parse and gives nothing. Text like "nan"
// or "inf" does parse, so the caller has to test for finite values.
std::optional<double> decimalOf(const QJsonValue& value)
{
    if (value.isDouble())
        return value.toDouble();
    bool ok = false;
    const double number = value.toString().trimmed().toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return number;
}

} // namespace

LocationPickerScreen::LocationPickerScreen(ProviderContainer& container, std::optional<double> initialLatitude,
                                           std::optional<double> initialLongitude, QWidget* parent)
    : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("LocationPickerScreen"));
    const std::shared_ptr<Preferences> preferences = m_container.read(preferencesProvider);
    m_settings = MapServiceSettings::load(preferences.get());
    // Held by a shared pointer so that a running search can keep the client alive after the screen
    // is gone.
    m_client = std::make_shared<HttpClient>(HttpClientOptions{});

    m_selectedLocation = LatLng{kDefaultLatitude, kDefaultLongitude};
    // Both coordinates are needed, and the pair (0, 0) counts as not set, so either case starts at
    // the default. A single zero is accepted: (0, 106.8) is a real point on the equator.
    if (initialLatitude && initialLongitude && !(*initialLatitude == 0 && *initialLongitude == 0))
        m_selectedLocation = LatLng{*initialLatitude, *initialLongitude};

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    setWindowTitle(kLocationPickerTitle);

    // The stage's children overlap, which a box layout cannot do. They are placed by hand in
    // layoutOverlay(), and the event filter runs it again whenever the stage changes size.
    m_stage = new QWidget(this);
    m_stage->setObjectName(QStringLiteral("mapStage"));
    m_stage->installEventFilter(this);
    root->addWidget(m_stage, 1);

    m_map = new TileMapWidget(m_stage);
    m_map->setAccessibleName(kLocationPickerTitle);
    m_map->setTileUrlTemplate(m_settings.tileUrlTemplate);
    m_map->setAttribution(m_settings.attribution);
    // The pin stays in the middle while the map moves under it, which is why the centre can serve
    // as the chosen point.
    m_map->setCenterPinVisible(true);
    m_map->move(m_selectedLocation, kInitialZoom);
    connect(m_map, &TileMapWidget::tapped, this, &LocationPickerScreen::_onTap);

    m_searchPanel = new QWidget(m_stage);
    m_searchPanel->setObjectName(QStringLiteral("searchPanel"));
    auto* panelLayout = new QVBoxLayout(m_searchPanel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->setSpacing(6);
    auto* box = new QFrame(m_searchPanel);
    box->setObjectName(QStringLiteral("searchBox"));
    box->setStyleSheet(QStringLiteral("#searchBox { background: white; border: 1px solid %1; border-radius: 12px; }")
                           .arg(QColor::fromRgba(AppColors::border).name()));
    auto* boxLayout = new QHBoxLayout(box);
    boxLayout->setContentsMargins(8, 4, 6, 4);
    m_search = new QLineEdit(box);
    m_search->setObjectName(QStringLiteral("searchInput"));
    m_search->setPlaceholderText(kSearchHint);
    m_search->setAccessibleName(kSearchHint);
    m_search->setFrame(false);
    m_search->setMinimumHeight(36);
    m_search->addAction(magnifierIcon(), QLineEdit::LeadingPosition);
    m_clearButton = new QToolButton(box);
    m_clearButton->setObjectName(QStringLiteral("clearSearchButton"));
    m_clearButton->setIcon(appIcon(AppIcon::Close, QColor::fromRgba(AppColors::textSecondary), 18));
    m_clearButton->setAutoRaise(true);
    m_clearButton->setAccessibleName(QStringLiteral("Clear"));
    m_clearButton->setToolTip(QStringLiteral("Clear"));
    m_searchProgress = new QProgressBar(box);
    m_searchProgress->setObjectName(QStringLiteral("searchProgress"));
    // An empty range makes QProgressBar show a busy animation, as the length of a search is not
    // known.
    m_searchProgress->setRange(0, 0);
    m_searchProgress->setTextVisible(false);
    m_searchProgress->setFixedSize(28, 6);
    m_searchProgress->setAccessibleName(QStringLiteral("Searching"));
    m_searchProgress->hide();
    boxLayout->addWidget(m_search, 1);
    boxLayout->addWidget(m_clearButton);
    boxLayout->addWidget(m_searchProgress);
    m_resultList = new QListWidget(m_searchPanel);
    m_resultList->setObjectName(QStringLiteral("searchResults"));
    m_resultList->setAccessibleName(QStringLiteral("Search results"));
    m_resultList->setStyleSheet(QStringLiteral("QListWidget { background: white; border: 1px solid %1; border-radius: 12px; }"
                                               " QListWidget::item { border-bottom: 1px solid %1; padding: 8px; }")
                                    .arg(QColor::fromRgba(AppColors::border).name()));
    m_resultList->setTextElideMode(Qt::ElideRight);
    m_resultList->hide();
    panelLayout->addWidget(box);
    panelLayout->addWidget(m_resultList);

    m_zoomIn = new QToolButton(m_stage);
    m_zoomIn->setObjectName(QStringLiteral("zoomInButton"));
    m_zoomIn->setText(QStringLiteral("+"));
    m_zoomIn->setAccessibleName(QStringLiteral("Zoom in"));
    m_zoomIn->setToolTip(QStringLiteral("Zoom in"));
    m_zoomOut = new QToolButton(m_stage);
    m_zoomOut->setObjectName(QStringLiteral("zoomOutButton"));
    m_zoomOut->setText(QStringLiteral("\u2212"));
    m_zoomOut->setAccessibleName(QStringLiteral("Zoom out"));
    m_zoomOut->setToolTip(QStringLiteral("Zoom out"));
    for (QToolButton* button : {m_zoomIn, m_zoomOut}) {
        button->setFixedSize(40, 40);
        button->setStyleSheet(QStringLiteral("QToolButton { background: white; border: 1px solid %1; border-radius: 8px;"
                                             " font-size: 20px; }")
                                  .arg(QColor::fromRgba(AppColors::border).name()));
    }

    m_confirm = new QPushButton(kConfirm, m_stage);
    m_confirm->setObjectName(QStringLiteral("confirmLocationButton"));
    m_confirm->setMinimumHeight(48);

    connect(m_search, &QLineEdit::returnPressed, this, [this] { _searchLocation(m_search->text()); });
    connect(m_clearButton, &QToolButton::clicked, this, &LocationPickerScreen::clearSearch);
    // Activation covers the keyboard and, on platforms that work that way, a double click;
    // itemClicked below adds the single click. Where one press raises both signals, the first has
    // already emptied the list.
    connect(m_resultList, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        // Row n of the list stands for entry n of m_results. An item the list no longer holds has
        // row -1, which the range test turns away.
        const int row = m_resultList->row(item);
        if (row >= 0 && row < m_results.size())
            _selectSearchResult(m_results.at(row).toObject());
    });
    connect(m_resultList, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const int row = m_resultList->row(item);
        if (row >= 0 && row < m_results.size())
            _selectSearchResult(m_results.at(row).toObject());
    });
    connect(m_zoomIn, &QToolButton::clicked, this, [this] { m_map->setZoom(m_map->zoom() + 1); });
    connect(m_zoomOut, &QToolButton::clicked, this, [this] { m_map->setZoom(m_map->zoom() - 1); });
    connect(m_confirm, &QPushButton::clicked, this, &LocationPickerScreen::_confirmSelection);

    // The focus order follows the screen from the search box at the top to the confirm button at
    // the bottom, with the map in between.
    setTabOrder(m_search, m_clearButton);
    setTabOrder(m_clearButton, m_resultList);
    setTabOrder(m_resultList, m_map);
    setTabOrder(m_map, m_zoomIn);
    setTabOrder(m_zoomIn, m_zoomOut);
    setTabOrder(m_zoomOut, m_confirm);
    // Gives the children a first position; the resize event that comes with the real size repeats
    // it.
    layoutOverlay();
}

LocationPickerScreen::~LocationPickerScreen() = default;

// Nothing is returned when there is no navigator, when the user goes back, or when the result is
// of another type. The widget passed as from is used only before the wait, so it need not outlive
// the picker.
QCoro::Task<std::optional<QPointF>> LocationPickerScreen::pick(ProviderContainer& container, QWidget* from,
                                                               std::optional<double> latitude,
                                                               std::optional<double> longitude)
{
    Navigator* navigator = Navigator::of(from);
    if (!navigator)
        co_return std::nullopt;
    auto* screen = new LocationPickerScreen(container, latitude, longitude);
    const QVariant result = co_await navigator->push(screen);
    // The type is tested because toPointF() turns a value it cannot convert into (0, 0), which a
    // caller would take for a real place.
    if (!result.isValid() || result.typeId() != QMetaType::QPointF)
        co_return std::nullopt;
    co_return result.toPointF();
}

bool LocationPickerScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_stage && event->type() == QEvent::Resize)
        layoutOverlay();
    // The event is passed on, so the stage still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

// Places everything from the size of the stage, with a margin of 20 at the sides. On a stage of
// 800 by 600 the panel is 760 wide and the 48 high confirm button starts at 600 - 30 - 48 = 522.
// Lengths are held at zero or more, since a stage narrower than 40 would give a negative width.
void LocationPickerScreen::layoutOverlay()
{
    const QRect area = m_stage->rect();
    m_map->setGeometry(area);
    const int panelWidth = std::max(0, area.width() - 40);
    m_searchPanel->setFixedWidth(panelWidth);
    // No layout manages the panel, so it must be told to take the height its contents need at the
    // width just fixed.
    m_searchPanel->adjustSize();
    m_searchPanel->move(20, 20);
    m_searchPanel->raise();
    const int buttonHeight = m_confirm->minimumHeight();
    m_confirm->setGeometry(20, area.height() - 30 - buttonHeight, std::max(0, area.width() - 40), buttonHeight);
    m_confirm->raise();
    // Two buttons of 40 with a gap of 8 are 88 high, so starting 44 above the middle centres the
    // pair: at height 600 they begin at 256 and 304.
    const int zoomTop = std::max(0, area.height() / 2 - 44);
    m_zoomIn->move(area.width() - 20 - m_zoomIn->width(), zoomTop);
    m_zoomOut->move(area.width() - 20 - m_zoomOut->width(), zoomTop + 48);
    m_zoomIn->raise();
    m_zoomOut->raise();
}

void LocationPickerScreen::_onTap(const LatLng& point)
{
    // Brings the tapped point under the pin. m_selectedLocation is left as it was, because
    // confirming reads the map.
    m_map->setCenter(point);
}

// The clear button and the progress bar take turns in the same corner of the box. With the button
// hidden, the user cannot clear the results while a search is about to replace them.
void LocationPickerScreen::setSearching(bool searching)
{
    m_searching = searching;
    m_clearButton->setVisible(!searching);
    m_searchProgress->setVisible(searching);
}

void LocationPickerScreen::showResults()
{
    m_resultList->clear();
    // The panel has a fixed width; the list may still be hidden and unsized.
    const int width = m_searchPanel->width() - 48;
    // Every entry gets a row, even one without a name, because a skipped entry would shift the
    // rows against m_results and a click would choose the wrong place.
    for (const QJsonValue& value : std::as_const(m_results)) {
        const QString name = value.toObject().value(QLatin1String("display_name")).toString();
        auto* item = new QListWidgetItem(twoLinesElided(name, m_resultList->font(), width), m_resultList);
        // The visible text may be cut to two lines, so the full name goes to the tooltip and to
        // assistive tools.
        item->setToolTip(name);
        item->setData(Qt::AccessibleTextRole, name);
    }
    // The list is made just high enough for its rows. With a frame of 1 and rows of 50, three
    // results give 152, while five would give 252 and are held at 200.
    int height = 2 * m_resultList->frameWidth();
    for (int row = 0; row < m_resultList->count(); ++row)
        height += m_resultList->sizeHintForRow(row);
    m_resultList->setFixedHeight(std::min(kResultsMaxHeight, height));
    m_resultList->setVisible(!m_results.isEmpty());
    // The panel has to shrink or grow with the list; left at an old height it would cover the map
    // or cut the list off.
    m_searchPanel->adjustSize();
}

void LocationPickerScreen::clearSearch()
{
    m_search->clear();
    m_results = QJsonArray();
    showResults();
}

// The text is taken by value because a coroutine keeps a copy of such a parameter across the wait,
// whereas a reference could dangle. An empty text, or a call during a running search, is ignored.
QCoro::Task<> LocationPickerScreen::_searchLocation(QString text)
{
    if (text.isEmpty() || m_searching)
        co_return;
    // The screen can be closed while the request is running; the guarded pointer shows this
    // afterwards.
    QPointer<LocationPickerScreen> self(this);
    setSearching(true);
    QUrlQuery query;
    query.addQueryItem(QString::fromLatin1("q"), text);
    query.addQueryItem(QString::fromLatin1("format"), QString::fromLatin1("json"));
    query.addQueryItem(QString::fromLatin1("limit"), QString::number(5));
    RequestOptions options;
    options.headers.set(QString::fromLatin1("User-Agent"), QString::fromLatin1(MapServiceSettings::userAgent));
    const QString address = m_settings.searchBaseUrl + QString::fromLatin1("/search");
    // This copy lives in the coroutine, so the client survives until get() has finished even if
    // the screen and its m_client are destroyed meanwhile.
    const std::shared_ptr<HttpClient> client = m_client;
    const HttpResult answer = co_await client->get(address, query, options);
    if (!self)
        co_return;
    // A null string means there is nothing to report; any other value, even an empty one, brings
    // up the message.
    QString failure;
    if (answer) {
        if (answer->statusCode == 200) {
            if (answer->data.isArray()) {
                // An empty list is a valid answer: it replaces the earlier results and hides the
                // list.
                m_results = answer->data.toArray();
                showResults();
            } else {
                failure = QString::fromLatin1("the answer is not a JSON list");
            }
        }
    } else if (!answer.error().response) {
        // An answer of another status keeps the earlier results without a word; only a failure
        // to get any answer is told.
        failure = http_error_text::reason(answer.error());
    }
    if (!failure.isNull()) {
        SnackBarOptions message;
        message.text = kSearchFailed + failure;
        message.kind = SnackBarKind::Error;
        if (auto* messenger = ScaffoldMessenger::of(this))
            messenger->showSnackBar(message);
    }
    // Every outcome on a living screen arrives here. A return placed before this line would leave
    // m_searching set, and all later searches would be refused.
    setSearching(false);
}

void LocationPickerScreen::_selectSearchResult(const QJsonObject& result)
{
    // A refused result returns before anything is changed, so the list stays open for another
    // choice. A latitude of "95", for example, parses but lies beyond the pole.
    const std::optional<double> latitude = decimalOf(result.value(QLatin1String("lat")));
    const std::optional<double> longitude = decimalOf(result.value(QLatin1String("lon")));
    // The search service is outside the app: a place without a readable position on the earth
    // (unreadable, not finite, beyond a pole or the date line) cannot be shown or chosen.
    if (!latitude || !longitude || !std::isfinite(*latitude) || !std::isfinite(*longitude)
        || std::abs(*latitude) > 90.0 || std::abs(*longitude) > 180.0)
        return;
    m_selectedLocation = LatLng{*latitude, *longitude};
    m_results = QJsonArray();
    showResults();
    // Setting the text starts no new search, since only the return key does that.
    m_search->setText(result.value(QLatin1String("display_name")).toString());
    // The zoom goes back to the initial level, whatever the user had set, so a found place appears
    // at street scale.
    m_map->move(m_selectedLocation, kInitialZoom);
}

void LocationPickerScreen::_confirmSelection()
{
    // Taken from the map and not from m_selectedLocation, which keeps the starting point or the
    // last search result and does not follow drags or taps.
    const LatLng center = m_map->center();
    if (Navigator* navigator = Navigator::of(this))
        navigator->pop(QVariant(QPointF(center.latitude, center.longitude)));
}
