// The stock list at 20,000 rows: the rows parsed from the back office's JSON into the list model,
// then the list scrolled end to end in 41 steps, each step painted, in a view set up as the stock
// screen sets up its own. The window is exposed before anything is timed, and every paint is
// checked to draw rows. Prints the CPU-time and wall medians of the fill and of the whole scroll
// over the runs, and of each scroll step over all runs.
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

#include "bench_clock.h"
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

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    static const char* kTypes[] = {"finished_good", "raw_material", "semi_finished"};
    QJsonArray json;
    for (int i = 0; i < rows; ++i)
        json.append(QJsonObject{{"product_id", i + 1}, {"product_name", QStringLiteral("Produk %1").arg(i)},
                                {"sku", QStringLiteral("SKU-%1").arg(i)}, {"quantity", i % 30}, {"track_stock", i % 7 != 0},
                                {"average_cost", 1500.5 + i % 11}, {"product_type", kTypes[i % 3]}});

    QListView view;
    view.setUniformItemSizes(true);
    view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view.setMouseTracking(true);
    view.viewport()->setAttribute(Qt::WA_Hover);
    auto* delegate = new CountingDelegate(&view);
    view.setItemDelegate(delegate);
    view.resize(900, 700);
    view.show();
    // A paint before the window is exposed draws nothing.
    for (int i = 0; i < 1000 && !(view.windowHandle() && view.windowHandle()->isExposed()); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!view.windowHandle() || !view.windowHandle()->isExposed()) {
        std::fprintf(stderr, "the window was never exposed\n");
        return 1;
    }

    BenchTimes fill, scroll, step;
    BenchClock clock;
    for (int run = 0; run < runs; ++run) {
        auto* model = new InventoryListModel(&view);
        clock.start();
        QList<InventoryItem> items;
        items.reserve(json.size());
        for (const QJsonValue& v : json) {
            auto item = InventoryItem::fromJson(v.toObject());
            if (!item) {
                std::fprintf(stderr, "row refused: %s\n", qPrintable(item.error()));
                return 1;
            }
            items.append(*item);
        }
        model->setItems(std::move(items));
        view.setModel(model);
        // The view lays its rows out from a posted event; the user waits for that too.
        view.doItemsLayout();
        delegate->painted = 0;
        view.viewport()->repaint();
        fill.add(clock);
        if (delegate->painted == 0) {
            std::fprintf(stderr, "the first paint drew no rows\n");
            return 1;
        }

        QScrollBar* bar = view.verticalScrollBar();
        BenchClock whole;
        whole.start();
        for (int i = 0; i <= 40; ++i) {
            clock.start();
            delegate->painted = 0;
            bar->setValue(bar->maximum() * i / 40);
            view.viewport()->repaint();
            step.add(clock);
            if (delegate->painted == 0) {
                std::fprintf(stderr, "scroll step %d drew no rows\n", i);
                return 1;
            }
        }
        scroll.add(whole);
        if (view.indexAt(QPoint(10, 10)).row() < rows - 1000) {
            std::fprintf(stderr, "the list did not reach its end\n");
            return 1;
        }
        view.setModel(nullptr);
        delete model;
    }
    std::printf("stock list of %d rows, %d runs\n", rows, runs);
    fill.print("rows parsed into the model, first paint", 1e6);
    scroll.print("41 painted scroll steps, end to end", 1e6);
    step.print("one painted scroll step", 1e6);
    return 0;
}
