// CalcEngine: the mini calculator's state and the rules of its keys, free of the window.
//
// A four-function chain calculator: each operator key folds the entry into the running value
// with the operator that was pending, then becomes the pending operator itself; there is no
// precedence. Operands are read by the leading-number rule, the zero test before a division by
// the coercion rule. An operation that refuses returns false and changes nothing; the window
// answers it with a beep. The engine belongs to one opening of the window: a new opening
// starts with a fresh engine.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class CalcEngine {
public:
    // The operator codes, compared as text.
    static constexpr std::string_view kTasu = "tasu";
    static constexpr std::string_view kHiku = "hiku";
    static constexpr std::string_view kKake = "kake";
    static constexpr std::string_view kWaru = "waru";

    const std::string& entry() const { return m_entry; }
    // The window sets the entry when the user types or pastes, then calls entryChanged().
    void setEntry(std::string text) { m_entry = std::move(text); }
    const std::string& runningValue() const { return m_running; }
    const std::string& pendingOp() const { return m_pendingOp; }
    std::int32_t memoryValue() const { return m_memory; }
    bool recallEnabled() const { return m_recall; }

    void digit(std::string_view digit);
    [[nodiscard]] bool point();
    [[nodiscard]] bool backspace();
    // The key "operator": refuses only a result beyond the double range, or a divisor that
    // passes the zero test but reads as 0 (a pasted "¥5").
    [[nodiscard]] bool operatorKey(std::string_view code);
    [[nodiscard]] bool equals();
    // Empties the entry and the running value, and only them: the pending operator, the memory
    // and the recall flag stay, so the next operand still meets the operator typed before AC
    // and a stored value can still be recalled.
    void allClear();
    // Refuses an entry outside the 32-bit range; a non-numeric entry is ignored silently.
    [[nodiscard]] bool memoryStore();
    [[nodiscard]] bool memoryRecall();
    void entryChanged();

private:
    // The running value folded with the entry by `code`; false where it must be refused.
    // `result` stays empty where nothing is to change (no operator, or a zero divisor).
    bool fold(std::string_view code, std::string& result) const;

    std::string m_entry;
    std::string m_running;
    std::string m_pendingOp;
    std::int32_t m_memory = 0;
    bool m_recall = false;
};
