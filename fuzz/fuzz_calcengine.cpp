// Fuzz target: the mini calculator's engine driven by arbitrary key sequences and pasted
// entries. A refused key changes nothing, and every text the engine writes itself is a number
// that reads back, never "inf", "nan" or a torn number.
#include "core/CalcEngine.h"
#include "core/NumberText.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

struct State {
    std::string entry, running, pendingOp;
    std::int32_t memory;
    bool recall;
    bool operator==(const State&) const = default;
};

State stateOf(const CalcEngine& e)
{
    return {e.entry(), e.runningValue(), e.pendingOp(), e.memoryValue(), e.recallEnabled()};
}

bool writtenNumber(const std::string& text)
{
    return NumberText::isNumber(text) && text.find("inf") == std::string::npos &&
           text.find("nan") == std::string::npos && NumberText::numberToText(*NumberText::toNumber(text)) == text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CalcEngine engine;
    std::size_t i = 0;
    while (i < size) {
        const std::uint8_t key = data[i++];
        const State before = stateOf(engine);
        bool accepted = true;
        bool folds = false;
        switch (key % 16) {
        case 0:
        case 1:
        case 2:
            engine.digit(std::string(1, static_cast<char>('0' + key / 16 % 10)));
            break;
        case 3: accepted = engine.point(); break;
        case 4: accepted = engine.backspace(); break;
        case 5: accepted = engine.operatorKey(CalcEngine::kTasu); folds = true; break;
        case 6: accepted = engine.operatorKey(CalcEngine::kHiku); folds = true; break;
        case 7: accepted = engine.operatorKey(CalcEngine::kKake); folds = true; break;
        case 8: accepted = engine.operatorKey(CalcEngine::kWaru); folds = true; break;
        case 9: accepted = engine.equals(); folds = true; break;
        case 10: engine.allClear(); break;
        case 11: accepted = engine.memoryStore(); break;
        case 12: accepted = engine.memoryRecall(); break;
        default: {
            // A pasted entry: the next bytes, up to a zero byte.
            std::string pasted;
            while (i < size && data[i] != 0)
                pasted += static_cast<char>(data[i++]);
            ++i;
            engine.setEntry(pasted);
            engine.entryChanged();
            continue;
        }
        }
        if (!accepted) {
            check(stateOf(engine) == before);
            continue;
        }
        // What a fold wrote is a number that reads back as written.
        if (folds && engine.runningValue() != before.running && !engine.runningValue().empty() &&
            engine.runningValue() != before.entry)
            check(writtenNumber(engine.runningValue()));
        if (key % 16 == 9 && engine.entry() != before.entry)
            check(writtenNumber(engine.entry()));
    }
    return 0;
}
