// What the theme screens compute on every redraw: the gallery's card colours
// (from the process-wide table, against parsing each string again) and the
// customiser sample's metrics and slider texts.
#include "preview/core/ThemePreset.h"
#include "settings/core/PresetColorTable.h"
#include "settings/core/ThemeSample.h"

#include <benchmark/benchmark.h>

namespace {

using sorvane::preview::ThemeColorsSetting;
using sorvane::preview::ThemePreset;

// One redraw of the nine cards: a page and a text colour each.
void BM_GalleryColorsFromTable(benchmark::State& state)
{
    const auto& presets = ThemePreset::builtIn();
    for (auto _ : state) {
        for (const auto& preset : presets) {
            benchmark::DoNotOptimize(sorvane::settings::presetColor(preset.palette.pageBackground));
            benchmark::DoNotOptimize(sorvane::settings::presetColor(preset.palette.text));
        }
    }
}
BENCHMARK(BM_GalleryColorsFromTable);

void BM_GalleryColorsParsedEachTime(benchmark::State& state)
{
    const auto& presets = ThemePreset::builtIn();
    for (auto _ : state) {
        for (const auto& preset : presets) {
            benchmark::DoNotOptimize(ThemeColorsSetting::colorFromHex(preset.palette.pageBackground));
            benchmark::DoNotOptimize(ThemeColorsSetting::colorFromHex(preset.palette.text));
        }
    }
}
BENCHMARK(BM_GalleryColorsParsedEachTime);

// One slider move: the sample's metrics and the four value texts.
void BM_SampleRedraw(benchmark::State& state)
{
    sorvane::preview::ReaderLayoutSetting layout;
    layout.isCustomized = true;
    const auto sliders = sorvane::settings::layoutSliders();
    double value = 0;
    for (auto _ : state) {
        layout.marginsPercent = value;
        value = value > 99 ? -100 : value + 0.7;
        benchmark::DoNotOptimize(sorvane::settings::sampleMetrics(layout));
        for (const auto& slider : sliders)
            benchmark::DoNotOptimize(sorvane::settings::sliderValueText(slider, layout.*(slider.field)));
    }
}
BENCHMARK(BM_SampleRedraw);

}  // namespace

BENCHMARK_MAIN();
