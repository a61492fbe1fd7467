// The model driver's register at its largest: 150 systems in use, each with a settings file of
// every key and a full user menu. Loading it reads one key of the driver's settings file and
// the label of each system's file; the register should load in well under 20 ms.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "frontend/session/profile_store.h"
#include "modeldrv/core/model_register.h"

namespace {

using namespace quorin::modeldrv;

// A settings folder of the benchmark's own, filled once.
const std::string& Settings() {
    static const std::string settings = [] {
        const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                             ("model_register_bench_" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder / "Veltran");
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        std::ofstream main(folder / "Veltran" / SettingsFileName, std::ios::binary);
        main << "[Login]\r\nAutoStart=0\r\n[Options]\r\nCmdsOn=-1\r\n[Model]\r\n";
        for (int n = 1; n <= MaxModelSystems; ++n) {
            const std::string id = ModelId(n);
            main << id << "=True\r\n";
            std::ofstream file(folder / "Veltran" / (id + ".INI"), std::ios::binary);
            file << "[" << id << "]\r\n";
            for (const std::string& key : ModelSettingKeys())
                file << key << "=" << (key == "Label" ? "Model system " + id : "value") << "\r\n";
            file << "[UserMenu]\r\n";
            for (int i = 0; i < UserMenuEntries; ++i)
                file << "ITEM" << i << "=Item " << i << "\r\nCMND" << i << "=RUN" << i << ";\r\n";
            file << "[PromptBox]\r\nLeft=100\r\nTop=100\r\n";
        }
        main << "Resume=MD1\r\n";
        return quorin::frontend::ResolveProfilePath(SettingsFileName);
    }();
    return settings;
}

void BM_LoadModelRegister150(benchmark::State& state) {
    ModelRegister model_register(Settings());
    for (auto _ : state) {
        model_register.Load();
        benchmark::DoNotOptimize(model_register.ActiveModelCount());
    }
    if (model_register.ActiveModelCount() != MaxModelSystems)
        state.SkipWithError("not every system was listed");
}
BENCHMARK(BM_LoadModelRegister150)->Unit(benchmark::kMillisecond);

void BM_CountFreeModelIds150(benchmark::State& state) {
    ModelRegister model_register(Settings());
    for (auto _ : state)
        benchmark::DoNotOptimize(model_register.CountFreeModelIds());
}
BENCHMARK(BM_CountFreeModelIds150)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
