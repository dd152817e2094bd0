// The e-invoice (JP PINT) of a 1,000-line bill and of a 10,000-line one, written: the document's
// figures, the mapping to the e-invoice and its XML, as デジタルインボイスとして保存 and --pint make
// them (税抜 and 税込). Beside the time, the heap the writing needs at its peak, counted by this
// program's own operator new (the bill itself made before), and the size of the XML.
#include "core/PintWriter.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <new>

namespace {

std::atomic<long long> g_live{0}, g_peak{0};

void counted(void* p)
{
    if (!p)
        return;
    const long long now = g_live += static_cast<long long>(malloc_usable_size(p));
    long long peak = g_peak.load();
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
}

} // namespace

// Not inlined: GCC would take a free() inlined into a delete for a mismatch with new.
[[gnu::noinline]] void* operator new(std::size_t size)
{
    void* p = std::malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    counted(p);
    return p;
}
void* operator new[](std::size_t size) { return operator new(size); }
[[gnu::noinline]] void operator delete(void* p) noexcept
{
    if (p)
        g_live -= static_cast<long long>(malloc_usable_size(p));
    std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }

namespace {

const BillCalc::Bill& bill(int n, BillCalc::Prices prices)
{
    static std::map<std::pair<int, int>, BillCalc::Bill> bills;
    auto [it, made] = bills.try_emplace({n, static_cast<int>(prices)});
    if (made) {
        std::vector<BillCalc::Line> lines;
        for (int i = 0; i < n; ++i) {
            std::string name = "品目 " + std::to_string(i);
            if (i % 50 == 7)
                name = "【業務用】コピー用紙 A4 高白色 500枚×5冊（2,500枚）箱入り & <特価> " + std::to_string(i);
            lines.push_back({name, std::to_string(100 + i % 3000), i % 7 ? "1" : "0.5",
                             i % 3 == 0 ? BillCalc::Category::Keigen
                                        : (i % 11 == 0 ? BillCalc::Category::Taishogai : BillCalc::Category::Hyojun)});
        }
        it->second.setPrices(prices);
        it->second.assign(std::move(lines));
    }
    return it->second;
}

Invoice::Document document()
{
    Invoice::Document d;
    d.issued = d.dealFrom = {2026, 12, 20};
    d.recipient = "株式会社みほん";
    d.issuer = {"かるべな商店", "T7000012050002", "東京都千代田区霞が関3-1-1", "03-0000-0000", "かるべな銀行 本店 普通 1234567"};
    return d;
}

void write(benchmark::State& state)
{
    const BillCalc::Bill& b = bill(static_cast<int>(state.range(0)), static_cast<BillCalc::Prices>(state.range(1)));
    const Invoice::Document d = document();
    const PintWriter::Options options{"0188:3210987654321", {}, std::nullopt};
    std::size_t size = 0;
    long long peak = 0;
    for (auto _ : state) {
        const long long before = g_live.load();
        g_peak = before;
        const PintWriter::Written w = PintWriter::write(b, d, options);
        if (!w.ok())
            state.SkipWithError(w.refusal.c_str());
        size = w.xml.size();
        peak = std::max(peak, g_peak.load() - before);
    }
    state.counters["xml_bytes"] = static_cast<double>(size);
    state.counters["peak_heap_bytes"] = static_cast<double>(peak);
}

} // namespace

BENCHMARK(write)->Name("einvoice/1000/zeinuki")->Args({1000, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(write)->Name("einvoice/1000/zeikomi")->Args({1000, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(write)->Name("einvoice/10000/zeinuki")->Args({10000, 0})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
