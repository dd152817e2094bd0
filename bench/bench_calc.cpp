// The calculate path without windows, each beside a baseline in the same binary: TaxCalc's
// exact computation against the same formula in plain doubles, and NumberText's conversions
// against std::from_chars and std::to_chars. Ends with the ratios, each pair's own.
#include "core/NumberText.h"
#include "core/TaxCalc.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace {

using TaxCalc::Direction;
using TaxCalc::Rounding;

// The price and rate stay as text because TaxCalc::calculate takes them so; name becomes the
// middle part of the benchmark names that main registers and later pairs.
struct Case {
    const char* name;
    const char* price;
    const char* rate;
    Direction direction;
    Rounding rounding;
};

constexpr Case kCases[] = {
    {"up-halfup", "1000", "10", Direction::Zeinuki, Rounding::Shishagonyu},
    {"down-halfup", "1100", "10", Direction::Zeikomi, Rounding::Shishagonyu},
    {"up-truncate", "108", "8", Direction::Zeinuki, Rounding::Kirisute},
    {"down-truncate", "1080", "8", Direction::Zeikomi, Rounding::Kirisute},
    {"down-truncate-15-digits", "123456789012345", "10", Direction::Zeikomi, Rounding::Kirisute},
};

// Each iteration hands over the texts, so whatever calculate spends on reading them is part of the
// time.
void exact(benchmark::State& state, Case c)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(TaxCalc::calculate(c.price, c.rate, c.direction, c.rounding));
}

// The texts are read once, before the loop, so only the arithmetic is timed. For up-halfup, 1000
// at 10 gives a factor of 1.1 and x near 1100; adding 0.5 and taking the floor gives 1100.
void doubles(benchmark::State& state, Case c)
{
    double price = 0, rate = 0;
    std::from_chars(c.price, c.price + std::strlen(c.price), price);
    std::from_chars(c.rate, c.rate + std::strlen(c.rate), rate);
    for (auto _ : state) {
        // Without these two the compiler could work out the factor and the result once, outside
        // the loop, and the loop would time nothing.
        benchmark::DoNotOptimize(price);
        benchmark::DoNotOptimize(rate);
        const double factor = (100 + rate) / 100;
        double x = c.direction == Direction::Zeinuki ? price * factor : price / factor;
        // Half up for amounts that are not negative: 92.5 becomes 93 and 92.4 stays 92. Kirisute
        // goes straight to the floor.
        if (c.rounding == Rounding::Shishagonyu)
            x += 0.5;
        benchmark::DoNotOptimize(std::floor(x));
    }
}

void readNumberText(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(NumberText::toNumber("\u00A5" "1,234,567"));
}

void readFromChars(benchmark::State& state)
{
    // Bare digits, since std::from_chars stops at a comma and does not accept a currency sign.
    const std::string text = "1234567";
    for (auto _ : state) {
        double value = 0;
        std::from_chars(text.data(), text.data() + text.size(), value);
        benchmark::DoNotOptimize(value);
    }
}

void writeNumberText(benchmark::State& state)
{
    // 95.238095..., which never ends in decimal, so the writing has to round at its last digit.
    double value = 100 / 1.05;
    for (auto _ : state) {
        benchmark::DoNotOptimize(value);
        benchmark::DoNotOptimize(NumberText::numberToText(value));
    }
}

void writeToChars(benchmark::State& state)
{
    double value = 100 / 1.05;
    for (auto _ : state) {
        benchmark::DoNotOptimize(value);
        char buffer[32];
        // 15 significant digits, here 95.2380952380952; sign, point and exponent still fit in the
        // 32 characters.
        benchmark::DoNotOptimize(std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15));
    }
}

void currencyNumberText(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(NumberText::formatCurrency("1234567"));
}

// Collects each run's time as the console shows it, for the ratios at the end.
class Collector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // Runs that share a name overwrite each other, so the last one reported counts.
        for (const Run& run : runs)
            times[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char** argv)
{
    // Registered before RunSpecifiedBenchmarks, which runs only what it finds registered.
    for (const Case& c : kCases) {
        benchmark::RegisterBenchmark((std::string("tax/") + c.name + "/TaxCalc").c_str(), exact, c);
        benchmark::RegisterBenchmark((std::string("tax/") + c.name + "/doubles").c_str(), doubles, c);
    }
    benchmark::RegisterBenchmark("read/NumberText", readNumberText);
    benchmark::RegisterBenchmark("read/from_chars", readFromChars);
    benchmark::RegisterBenchmark("write/NumberText", writeNumberText);
    benchmark::RegisterBenchmark("write/to_chars", writeToChars);
    benchmark::RegisterBenchmark("currency/NumberText", currencyNumberText);
    benchmark::Initialize(&argc, argv);
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);

    std::printf("\nratios, ours / baseline (same binary, same run):\n");
    // Looks both names up before indexing, so a benchmark left out by a filter drops its line
    // instead of adding a zero to the map and dividing by it. The names must be spelled as
    // registered above, or the line is silently missing.
    auto ratio = [&](const std::string& ours, const std::string& base) {
        if (collector.times.count(ours) && collector.times.count(base))
            std::printf("  %-40s %8.1fx  (%.0f ns)\n", ours.c_str(), collector.times[ours] / collector.times[base],
                        collector.times[ours]);
    };
    for (const Case& c : kCases)
        ratio(std::string("tax/") + c.name + "/TaxCalc", std::string("tax/") + c.name + "/doubles");
    // currency/NumberText has no baseline and so gets no ratio.
    ratio("read/NumberText", "read/from_chars");
    ratio("write/NumberText", "write/to_chars");
    return 0;
}
