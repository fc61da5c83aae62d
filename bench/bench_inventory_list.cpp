// The stock list at 20,000 rows: the rows parsed from the back office's JSON into the list model,
// then the list scrolled end to end in 41 steps, each step painted, in a view set up as the stock
// screen sets up its own (its style sheet, under the app's theme applied as at start-up). The
// window is exposed before anything is timed, and every paint is checked to draw rows. Beside it,
// in the same run and window, the floor: the same rows read into a plain list of texts and drawn
// by a delegate that writes the name and SKU of each row at the same height. Prints the CPU-time
// and wall medians of the fill and of the whole scroll over the runs, of each scroll step over
// all runs, and the ratios of the CPU medians to the floor's.
//
//   bench_inventory_list [rows=20000] [runs=7]

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <functional>

#include "bench_clock.h"
#include "bench_wait.h"
#include "core/theme/app_theme.h"
#include "features/inventory/data/inventory_item.h"
#include "features/inventory/presentation/inventory_list_model.h"

namespace {

// The stock screen's row delegate, counting the rows it paints.
class CountingDelegate final : public InventoryRowDelegate {
public:
    using InventoryRowDelegate::InventoryRowDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        ++painted;
        InventoryRowDelegate::paint(painter, option, index);
    }
    mutable long long painted = 0;
};

// The floor's rows: the two texts a row shows at least.
class FloorModel final : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(names.size()); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == Qt::DisplayRole)
            return names.at(index.row());
        if (role == Qt::UserRole)
            return skus.at(index.row());
        return {};
    }
    QStringList names, skus;
};

class FloorDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return QSize(0, InventoryRowDelegate::kRowHeight + InventoryRowDelegate::kGap);
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        ++painted;
        const QRect r = option.rect.adjusted(16, 10, -16, -InventoryRowDelegate::kGap);
        p->drawText(r, Qt::AlignLeft | Qt::AlignTop, index.data(Qt::DisplayRole).toString());
        p->drawText(r, Qt::AlignLeft | Qt::AlignBottom, index.data(Qt::UserRole).toString());
    }
    mutable long long painted = 0;
};

struct ListTimes {
    BenchTimes fill, scroll, step;
};

// Fills the view through `fill` (which makes, fills and sets the model; the caller frees it via
// `clear`) and scrolls it end to end, `runs` times; false when a paint drew nothing.
bool measure(QListView& view, int rows, int runs, const std::function<void()>& fill, const std::function<long long&()>& painted,
             const std::function<void()>& clear, ListTimes& t)
{
    BenchClock clock;
    for (int run = 0; run < runs; ++run) {
        clock.start();
        fill();
        // The view lays its rows out from a posted event; the user waits for that too.
        view.doItemsLayout();
        painted() = 0;
        view.viewport()->repaint();
        t.fill.add(clock);
        if (painted() == 0) {
            std::fprintf(stderr, "the first paint drew no rows\n");
            return false;
        }

        QScrollBar* bar = view.verticalScrollBar();
        BenchClock whole;
        whole.start();
        for (int i = 0; i <= 40; ++i) {
            clock.start();
            painted() = 0;
            bar->setValue(bar->maximum() * i / 40);
            view.viewport()->repaint();
            t.step.add(clock);
            if (painted() == 0) {
                std::fprintf(stderr, "scroll step %d drew no rows\n", i);
                return false;
            }
        }
        t.scroll.add(whole);
        if (view.indexAt(QPoint(10, 10)).row() < rows - 1000) {
            std::fprintf(stderr, "the list did not reach its end\n");
            return false;
        }
        clear();
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppTheme::applyPalette(app);
    AppTheme::apply(app);
    const int rows = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    static const char* kTypes[] = {"finished_good", "raw_material", "semi_finished"};
    QJsonArray json;
    for (int i = 0; i < rows; ++i)
        json.append(QJsonObject{{"product_id", i + 1}, {"product_name", QStringLiteral("Produk %1").arg(i)},
                                {"sku", QStringLiteral("SKU-%1").arg(i)}, {"quantity", i % 30}, {"track_stock", i % 7 != 0},
                                {"average_cost", 1500.5 + i % 11}, {"product_type", kTypes[i % 3]}});

    // As the stock screen sets up its list.
    QListView view;
    view.setFrameShape(QFrame::NoFrame);
    view.setUniformItemSizes(true);
    view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view.setMouseTracking(true);
    view.viewport()->setAttribute(Qt::WA_Hover);
    view.setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    view.resize(900, 700);
    view.show();
    // A paint before the window is exposed draws nothing.
    waitUntil([&] { return view.windowHandle() && view.windowHandle()->isExposed(); }, 10000);
    if (!view.windowHandle() || !view.windowHandle()->isExposed()) {
        std::fprintf(stderr, "the window was never exposed\n");
        return 1;
    }

    // The floor first, then the stock list, in the same window.
    ListTimes floor, stock;
    {
        auto* delegate = new FloorDelegate(&view);
        view.setItemDelegate(delegate);
        FloorModel* model = nullptr;
        const bool done = measure(
            view, rows, runs,
            [&] {
                model = new FloorModel(&view);
                model->names.reserve(json.size());
                model->skus.reserve(json.size());
                for (const QJsonValue& v : json) {
                    const QJsonObject o = v.toObject();
                    model->names.append(o.value(QLatin1String("product_name")).toString());
                    model->skus.append(o.value(QLatin1String("sku")).toString());
                }
                view.setModel(model);
            },
            [&]() -> long long& { return delegate->painted; },
            [&] {
                view.setModel(nullptr);
                delete model;
            },
            floor);
        view.setItemDelegate(nullptr);
        delete delegate;
        if (!done)
            return 1;
    }
    {
        auto* delegate = new CountingDelegate(&view);
        view.setItemDelegate(delegate);
        InventoryListModel* model = nullptr;
        bool refused = false;
        const bool done = measure(
            view, rows, runs,
            [&] {
                model = new InventoryListModel(&view);
                QList<InventoryItem> items;
                items.reserve(json.size());
                for (const QJsonValue& v : json) {
                    auto item = InventoryItem::fromJson(v.toObject());
                    if (!item) {
                        std::fprintf(stderr, "row refused: %s\n", qPrintable(item.error()));
                        refused = true;
                        continue;
                    }
                    items.append(*item);
                }
                model->setItems(std::move(items));
                view.setModel(model);
            },
            [&]() -> long long& { return delegate->painted; },
            [&] {
                view.setModel(nullptr);
                delete model;
            },
            stock);
        if (!done || refused)
            return 1;
    }
    std::printf("stock list of %d rows, %d runs (floor: the same rows as two plain texts each)\n", rows, runs);
    stock.fill.print("rows parsed into the model, first paint", 1e6);
    floor.fill.print("  floor", 1e6);
    stock.scroll.print("41 painted scroll steps, end to end", 1e6);
    floor.scroll.print("  floor", 1e6);
    stock.step.print("one painted scroll step", 1e6);
    floor.step.print("  floor", 1e6);
    std::printf("ratio to the floor (CPU medians): fill %.2fx, whole scroll %.2fx, one step %.2fx\n",
                stock.fill.cpuMedianNs() / floor.fill.cpuMedianNs(), stock.scroll.cpuMedianNs() / floor.scroll.cpuMedianNs(),
                stock.step.cpuMedianNs() / floor.step.cpuMedianNs());
    return 0;
}
