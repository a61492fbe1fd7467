// The local bank search's found list: a scan's answer of 2,000 names (the largest maximum the
// form offers) turned into the list's items and filled into the list in one pass, as the form
// does after the light automation object has scanned a bank of 100,000 keys.
// Recorded on the shared 8-core build machine under a load average of 24, Release, medians of
// three repetitions (real time): 0.37 ms for 2,000 items.
#include <benchmark/benchmark.h>

#include <string>

#include "addin/fastfetch/quorin_search_form.h"
#include "platform/ui/control.h"
#include "platform/ui/form.h"
#include "platform/ui/headless.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/ui_app.h"

namespace {

namespace ui = quorin::ui;

void FoundListFill(benchmark::State& state) {
    const int limit = static_cast<int>(state.range(0));
    std::string scanned;
    // Every 50th key of 100,000 matches the mask, so the scan stops at the limit.
    for (int key = 0, found = 0; key < 100000 && found < limit; key += 50, ++found)
        scanned.append(found ? ",SERIES" : "SERIES").append(std::to_string(key));
    ui::UiDriver driver;
    ui::Form& form = ui::App().NewForm("frmBench");
    auto& list = form.Add<ui::ListBox>(ui::ControlKind::ListBox, "lstSeries");
    for (auto _ : state) {
        list.Clear();
        list.visible = false;
        for (const std::string& item : addin::FoundItems("US", scanned, "A"))
            list.AddItem(item);
        list.visible = true;
        benchmark::DoNotOptimize(list.list_count());
    }
    if (list.list_count() != limit) state.SkipWithError("wrong number of items");
    ui::App().Unload(form);
}
BENCHMARK(FoundListFill)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
